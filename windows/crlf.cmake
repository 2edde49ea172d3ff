# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: copies a text with CRLF line ends,
# so that a Notepad older than Windows 10's shows it as lines too.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
