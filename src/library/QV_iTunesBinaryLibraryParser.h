#pragma once
// Reads an iTunes library written as a binary property list, through libplist's C interface
// (which walks nested arrays correctly; its C++ wrapper of the same version does not). The
// records kept and the rules for wrong types are those of the XML reader.
#include <QString>

#include <string_view>

class QV_iTunesLibrary;

class QV_iTunesBinaryLibraryParser {
public:
    // Fills library from the file's bytes ("bplist00..."); false with problem set when they are
    // not a readable binary property list with a dictionary at the top.
    static bool parse(std::string_view bytes, QV_iTunesLibrary& library, QString& problem);
};
