// Game collections in pieces: several game files merged into one with the duplicate check of the
// conversions, and the steps with which a collection too large for one machine is converted by many. Each
// step works on a piece (a byte range of a PGN or game file, or the records of one hash bucket) and writes
// its files under temporary names, renamed when complete, so a step that is run twice or dies half way
// leaves nothing that looks finished. Put together in order, the pieces give exactly the bytes and the
// counts of the one-machine conversions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {

// Appends the records of the game files, in order, to the game file `outName`, skipping those it already
// holds, with the console lines of "pgnlist2game" and its checks: an input that is no regular file is passed
// over, one that is the output refuses the merge, a new output appears only complete, and a failed write takes
// back all that the merge added. True when every file was merged to its end.
bool MergeGameFiles(const char* outName, const std::vector<std::string>& inNames);

// The games of a plain PGN file that begin in [start, end) (end 0: to the end of the file; a compressed file
// only as a whole, start and end 0). A piece begins at the first tag line after a blank line at or after
// `start`, and ends where the next piece begins; where that guess is not where a game begins, the piece
// reads on to the end of the game it is in, and its stopping place (in its summary) tells. Writes
// `prefix`.game (the usable games' records, in order), `prefix`.b<k>.game for k below `buckets` (the same
// records by HashRecord modulo `buckets`) and last `prefix`.txt, the summary: "start", "stop", "games"
// (games read), "unusable" (their numbers, 1-based) and "error" (the reader's error text, when one ended the
// piece). False with the conversions' message when the file cannot be read.
bool ConvertPgnPiece(const char* pgnName, uint64_t start, uint64_t end, const std::string& prefix, int buckets);

// The records of a game file into `prefix`.b<k>.game as ConvertPgnPiece spreads them. False (with the
// conversions' message) when the file cannot be read or ends inside a record.
bool SpreadGameFile(const char* gameName, const std::string& prefix, int buckets);

// The duplicate check of one bucket: reads the bucket's game files in collection order (the first `known`
// of them are games already in the output: kept, never checked) and writes to `dropsName` one line per file
// after those with the numbers (0-based) of its records that an earlier record equals. `scratchName` holds the bucket's
// distinct records meanwhile and is removed.
bool FindDuplicates(const char* dropsName, const char* scratchName, int known,
                    const std::vector<std::string>& inNames);

// Appends the pieces' records to `outName` in order, leaving out those the buckets' drop files name (line p of
// each drop file belongs to piece p), and writes to `reportName` one line per piece with the numbers
// (0-based) of the records left out.
bool JoinPieces(const char* outName, const char* reportName, const std::vector<std::string>& dropNames,
                const std::vector<std::string>& pieceNames);

// Prints the pieces of about `pieceBytes` bytes into which a game file splits at record boundaries: a line
// "piece <start> <end> <games>" for each, then "end ok", "end cut <games>" (the file ends inside a record) or
// "end error <games> <text>" (a record the readers refuse, after that many games).
bool SplitGameFile(const char* gameName, uint64_t pieceBytes);

// The records in [start, end) of a game file into the plain position file `partName` (written whole or not at
// all); prints "converted <games>" or "error <games> <text>".
bool ConvertGamePieceToPositions(const char* gameName, uint64_t start, uint64_t end, const char* partName);

// Appends the files to the position file `outName`, compressed as its name says; what a failed write added
// is taken back.
bool AppendFiles(const char* outName, const std::vector<std::string>& partNames);

}  // namespace zelkor
