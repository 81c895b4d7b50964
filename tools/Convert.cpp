// zelkor-tools pgn2game / pgnlist2game / game2pgn / game2pos: the engine's four conversion commands as
// programs, with the engine's console texts. The exit status tells a script what the texts tell a person:
// 0 when the conversion ran to its end (skipped games included), 1 when it printed an error line instead.
#include "games/Convert.h"

#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

constexpr int FailureStatus = 1;

// Runs one conversion of two file names given as the command's two arguments.
template <bool (*Convert)(const char*, const char*)>
int RunConversion(int argc, char** argv) {
  if (argc != 3) return UsageError(argv[0]);
  return Convert(argv[1], argv[2]) ? 0 : FailureStatus;
}

bool ConvertOnePgnFile(const char* pgnName, const char* gameName) {
  int total = 0;
  return ConvertPgnFile(pgnName, gameName, total);
}

const Registration pgnToGame("pgn2game", "<pgn file> <game file>",
                             "PGN games into the game file.\n"
                             "Appends every game of the PGN file that has a result, moves and no unreadable move\n"
                             "to the game file (created when missing); games already in the game file and\n"
                             "unusable games are skipped with a warning line. A failed write leaves the game file\n"
                             "as it was. Exit status 1 after an error line.\n",
                             RunConversion<ConvertOnePgnFile>);
const Registration pgnListToGame("pgnlist2game", "<list file> <game file>",
                                 "The PGN files named in a list file into the game file.\n"
                                 "One PGN file name per line; each is converted as pgn2game does, and the total\n"
                                 "of games added ends the output. A reader's error ends the whole list. Exit\n"
                                 "status 1 when any file could not be converted.\n",
                                 RunConversion<ConvertPgnList>);
const Registration gameToPgn("game2pgn", "<game file> <pgn file>",
                             "The game file back to PGN text.\n"
                             "Appends every game of the game file to the PGN file (created when missing); a game\n"
                             "with a move that cannot be played ends it. A failed write leaves the PGN file as it\n"
                             "was. Exit status 1 after an error line or a game file cut off inside a game.\n",
                             RunConversion<ConvertGamesToPgn>);
const Registration gameToPositions("game2pos", "<game file> <position file>",
                                   "The game file into the position file, one line per position.\n"
                                   "Appends, for every position of every game, a tab-separated line: the ply,\n"
                                   "the result, the position in FEN, the move played and the position's key.\n"
                                   "Exit status 1 after an error line or a game file cut off inside a game.\n",
                                   RunConversion<ConvertGamesToPositions>);

}  // namespace

}  // namespace zelkor::tools
