@ECHO OFF
REM Receives files into C:\DOWNLOAD over COM1.
CD C:\DOWNLOAD
rz -b <COM1 >COM1
CD C:\COMM
