// The main program's global settings: they live for the whole run. Lower-case names are
// also variables of the configuration file; upper-case ones come from the instruction file.
#pragma once
#include <string>

namespace kx {

struct Settings {
    // From the program file's path at start-up.
    std::string home_dir;
    int home_drive = 0;  // 0 = A
    std::string prog_name;
    std::string program_file;  // full DOS path of the program file ("C:\COMM\KORVANEX")

    // Configuration file variables.
    std::string working_dr;
    std::string f_dir;
    std::string f_mask = "*.*";
    std::string phone_num;
    std::string editor_name;
    std::string local_ini_filename = "KORVANEX.INI";
    std::string curr_script;
    std::string batname;
    int ydisplay_run_status = 0;
    int yswap = 0;
    int yquit = 0;

    // Instruction file keywords.
    int AGING = -1;
    std::string ARCHIVER;
    std::string BACKUP_N;
    std::string DIALER = "PLUXO -D";
    std::string DIALFILE = "PHONE.TEL";
    std::string DIRECTOR;
    std::string FILE_LIS = "sorvik -DIR -QQ -XD -Z -SD";
    int FORMAT = 0;
    std::string FORMATTE;
    std::string GATHER = "gather -show ";
    int LOGGING = 0;
    std::string LISTING;
    std::string LISTFILE;
    std::string MESSAGE;  // the notice line, set at start-up
    int MORE = 1;
    std::string PASSWORD;
    std::string RESTORE_;
    std::string SUFFIX;
    std::string UNARCHIV;
    std::string VIEW_CON;
};

extern Settings settings;
void reset_settings();  // back to the defaults (tests)

// The notice line: the year and the maker's name.
extern const char* const kNoticeLine;

}  // namespace kx
