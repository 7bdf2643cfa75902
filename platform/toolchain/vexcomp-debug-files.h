// The files of the debug line table.  clang reads only our preprocessed
// text, so the one checksum it gives (the main file's, DWARF 5) is that of
// the temporary text, and the files it knows from line markers have none,
// which the assembler then writes as zeros.  vexcomp puts the real files'
// MD5 on every entry instead, or none on any when a file cannot be read.
#pragma once

#include <string>

// ASSEMBLY with its ".file N [DIR] NAME [md5 0x...]" directives carrying
// the MD5 of the files they name (relative names against the compilation
// directory of entry 0, or the working directory), or no checksums at all.
std::string set_file_checksums(const std::string &assembly);

// The same for the assembly file PATH, rewritten in place; false after a
// read or write failure.
bool set_file_checksums_in_file(const std::string &path);
