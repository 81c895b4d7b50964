// The conversion commands of the command loop: PGN to the game record file, a list of PGN files to the game
// record file, and the game record file to PGN text or to the position file. Each returns true when the
// conversion ran to its normal end, false when it printed an error line instead (a file that cannot be
// opened, a reader's error, a game file cut off inside a record). Skipped games are not errors.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zelkor {

class OutputTarget;

bool ConvertPgnFile(const char* pgnName, const char* gameName, int& total);
bool ConvertPgnList(const char* listName, const char* gameName);
bool ConvertGamesToPgn(const char* gameName, const char* pgnName);
bool ConvertGamesToPositions(const char* gameName, const char* dbName);

// The checks and messages of the conversions, shared with gamemerge and the piece steps of zelkor-cluster.

// Said before the usual "cannot open" line when the name asks for a compression this build lacks.
void ReportMissingCompression(const char* name);
// Refuses a folder or a device as an input (a pipe is read like a file): true when the name may be opened.
bool UsableInput(const char* name, const char* kind);
// Refuses to write into the file being read, before anything is opened for writing: true when the output is
// another file.
bool OutputIsNotInput(const char* outputName, const char* outputKind, const char* inputName, const char* inputKind);
// "cannot write <kind> output file: '<name>' (<reason>)"
std::string WriteFailureText(const char* kind, const char* name, int error);
// The errno of a write that failed (never 0, which would read as the compressor's failure).
int LastError();
// Ends the appends to a game file: flushes and closes it, checks that it holds exactly what it held before
// plus what was written, and keeps it; or, after any failure, takes the appends back. False after a failure,
// with its errno in `error`.
bool CloseGameFile(std::fstream& gameFile, OutputTarget& target, uint64_t bytesWritten, int& error);

}  // namespace zelkor
