@ECHO OFF
REM Sends every file of the transfer list with a protocol program of your own.
REM The modem line is COM1 (set KORVANEX_COM1 to the device of your modem).
IF NOT EXIST C:\COMM\FILES.UP GOTO NOLIST
ECHO Sending the files of C:\COMM\FILES.UP
FOR %%F IN (@C:\COMM\FILES.UP) DO sz -b %%F <COM1 >COM1
GOTO END
:NOLIST
ECHO There is no transfer list yet: choose File, Build first.
:END
