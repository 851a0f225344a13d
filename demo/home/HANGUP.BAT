@ECHO OFF
REM Hangs the modem up: escape to command mode, then ATH0.
ECHO +++>COM1
ECHO ATH0>COM1
