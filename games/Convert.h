// The conversion commands of the command loop: PGN to the game record file, a list of PGN files to the game
// record file, and the game record file to PGN text or to the position file.
#pragma once

namespace zelkor {

void ConvertPgnFile(const char* pgnName, const char* gameName, int& total);
void ConvertPgnList(const char* listName, const char* gameName);
void ConvertGamesToPgn(const char* gameName, const char* pgnName);
void ConvertGamesToPositions(const char* gameName, const char* dbName);

}  // namespace zelkor
