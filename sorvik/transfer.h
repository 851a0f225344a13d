// The text exports (FILELIST, DIRECTRY) and the import list.
#pragma once
#include <string>

#include "sorvik/tables.h"

namespace sv {

// Writes the key field of every record of db, in index order, to the text file name in the
// current directory: a new file when fresh, else appended. Ends the run with code 15 when the
// file cannot be opened.
void export_list(Db db, const std::string& name, bool fresh);

// Fills the file list from the paths in the lines of a text file.
void import_list(const std::string& name, bool quiet, bool show_files);

// The path an import line gives, or "" for a line without a drive.
std::string import_path(const std::string& line);

}  // namespace sv
