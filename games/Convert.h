// The conversion commands of the command loop: PGN to the game record file, a list of PGN files to the game
// record file, and the game record file to PGN text or to the position file. Each returns true when the
// conversion ran to its normal end, false when it printed an error line instead (a file that cannot be
// opened, a reader's error, a game file cut off inside a record). Skipped games are not errors.
#pragma once

namespace zelkor {

bool ConvertPgnFile(const char* pgnName, const char* gameName, int& total);
bool ConvertPgnList(const char* listName, const char* gameName);
bool ConvertGamesToPgn(const char* gameName, const char* pgnName);
bool ConvertGamesToPositions(const char* gameName, const char* dbName);

}  // namespace zelkor
