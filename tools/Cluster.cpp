// zelkor-tools gamemerge, and the piece steps that zelkor-cluster runs on the machines of a cluster: each step
// converts, checks or joins one piece of a collection, so that the conversion logic stays here and the driver
// only schedules.
#include <cstdlib>
#include <string>
#include <vector>

#include "games/Pieces.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

// Exit status for a step whose work did not finish; success is 0.
constexpr int FailureStatus = 1;

int Status(bool finished) { return finished ? 0 : FailureStatus; }

// Base-10 parse in which text with no leading digits gives 0. Commands that need a nonzero count
// or size reject that 0 as a usage error.
uint64_t Number(const char* text) { return std::strtoull(text, nullptr, 10); }

// The arguments from index from to the end, as strings; the list is empty when from equals argc.
std::vector<std::string> Names(int argc, char** argv, int from) { return {argv + from, argv + argc}; }

// The target is argv[1], and at least one file to add must follow it.
int RunGameMerge(int argc, char** argv) {
  if (argc < 3) return UsageError(argv[0]);
  return Status(MergeGameFiles(argv[1], Names(argc, argv, 2)));
}

// Exactly five arguments. A bucket count of 0, which also results from non-numeric text, is a
// usage error; start and end are passed unchecked.
int RunPgnPiece(int argc, char** argv) {
  if (argc != 6 || Number(argv[5]) == 0) return UsageError(argv[0]);
  return Status(ConvertPgnPiece(argv[1], Number(argv[2]), Number(argv[3]), argv[4], static_cast<int>(Number(argv[5]))));
}

// Exactly three arguments, with a nonzero bucket count.
int RunSpread(int argc, char** argv) {
  if (argc != 4 || Number(argv[3]) == 0) return UsageError(argv[0]);
  return Status(SpreadGameFile(argv[1], argv[2], static_cast<int>(Number(argv[3]))));
}

// Needs the drops file, the scratch file, the known count and at least one game file. The known
// count is not checked for 0.
int RunDuplicates(int argc, char** argv) {
  if (argc < 5) return UsageError(argv[0]);
  return Status(FindDuplicates(argv[1], argv[2], static_cast<int>(Number(argv[3])), Names(argc, argv, 4)));
}

// piece-join <out> <report> <buckets> <drop file>... <piece>...
int RunJoin(int argc, char** argv) {
  // The bucket count is read only if argv[3] exists; a missing or non-numeric count gives 0, which
  // the next line rejects.
  const int buckets = argc >= 4 ? static_cast<int>(Number(argv[3])) : 0;
  // One drop file per bucket must follow the count; pieces may number zero. With 2 buckets,
  // argv[4] and argv[5] are drop files and pieces start at argv[6].
  if (buckets == 0 || argc < 4 + buckets) return UsageError(argv[0]);
  // The first range holds the drop files and the rest of the arguments are the pieces, split at 4
  // + buckets.
  return Status(JoinPieces(argv[1], argv[2], {argv + 4, argv + 4 + buckets}, Names(argc, argv, 4 + buckets)));
}

// The piece size must be nonzero, since a size of 0 could not split the file into pieces.
int RunSplit(int argc, char** argv) {
  if (argc != 3 || Number(argv[2]) == 0) return UsageError(argv[0]);
  return Status(SplitGameFile(argv[1], Number(argv[2])));
}

// Exactly four arguments; start and end are passed on unchecked.
int RunPositionsPiece(int argc, char** argv) {
  if (argc != 5) return UsageError(argv[0]);
  return Status(ConvertGamePieceToPositions(argv[1], Number(argv[2]), Number(argv[3]), argv[4]));
}

// Only a missing target file is rejected; with no parts, an empty list is passed.
int RunAppend(int argc, char** argv) {
  if (argc < 2) return UsageError(argv[0]);
  return Status(AppendFiles(argv[1], Names(argc, argv, 2)));
}

// Each Registration binds a command name, its usage line and its help text to one of the Run
// functions above.
const Registration gameMerge("gamemerge", "<game file> <game file to add>...",
                             "Game files into one, in order, without duplicates.\n"
                             "Appends the records of each game file to the first one (created when missing);\n"
                             "records it already holds are skipped with a warning line, as pgnlist2game skips\n"
                             "them, so merging the game files of several PGN files gives the game file that\n"
                             "pgnlist2game makes from those PGN files. Exit status 1 when any file could not\n"
                             "be merged; a damaged file ends the merge.\n",
                             RunGameMerge);
const Registration pgnPiece("piece-pgn", "<pgn file> <start> <end> <prefix> <buckets>",
                            "Step of zelkor-cluster: the games of a byte range of a PGN file.\n"
                            "Writes <prefix>.game, <prefix>.b<k>.game and the summary <prefix>.txt.\n",
                            RunPgnPiece);
const Registration spread("piece-spread", "<game file> <prefix> <buckets>",
                          "Step of zelkor-cluster: a game file's records into hash buckets.\n"
                          "Writes <prefix>.b<k>.game, the records whose hash modulo <buckets> is k.\n",
                          RunSpread);
const Registration duplicates("piece-dups", "<drops> <scratch game file> <known> <game file>...",
                              "Step of zelkor-cluster: the duplicate check of one hash bucket.\n"
                              "Writes one line per game file: the numbers of its records seen before.\n",
                              RunDuplicates);
const Registration join("piece-join", "<game file> <report> <buckets> <drops>... <piece>...",
                        "Step of zelkor-cluster: the pieces' records without duplicates into a game file.\n"
                        "The report holds one line per piece: the numbers of the records left out.\n",
                        RunJoin);
const Registration split("piece-split", "<game file> <piece bytes>",
                         "Step of zelkor-cluster: where a game file splits into pieces at record boundaries.\n"
                         "Prints \"piece <start> <end> <games>\" lines and an \"end\" line.\n",
                         RunSplit);
const Registration positionsPiece("piece-pos", "<game file> <start> <end> <position file>",
                                  "Step of zelkor-cluster: the records of a byte range into a plain position file.\n"
                                  "Prints \"converted <games>\" or \"error <games> <text>\".\n",
                                  RunPositionsPiece);
const Registration append("piece-append", "<file> <part>...",
                          "Step of zelkor-cluster: appends files to a file, compressed as its name says.\n",
                          RunAppend);

}  // namespace

}  // namespace zelkor::tools
