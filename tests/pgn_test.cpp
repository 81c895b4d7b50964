/*
 * Tests the PGN reader, which reads one game at a time from a PgnStream into a shared GameRecord.
 * ReadPgnGame returns the game's result value, or 0 for a rejected game or when no game is left.
 * It throws GameFileError for contradictions in a game. SkipBetweenGames must run before each
 * later read to reach the next tag section. The fixture snapshots the start position and checks
 * that every read, whether accepted, rejected or thrown, restores it. Stdout is captured because
 * the reader prints the word it rejected.
 */
#include "games/Pgn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "notation/Notation.h"
#include "platform/Log.h"
#include "support/GameFiles.h"

using namespace zelkor;
using zelkor::testing::SetUpStartPosition;

namespace {

// Joins the moves in coordinate notation. The count comes from the header's ply count, so a wrong
// header also shows up as wrong text.
std::string MovesText(const GameRecord& record) {
  std::string text;
  char move[16];
  for (int i = 0; i < PlyCount(record.header); ++i) {
    MoveToText(move, record.moves[i]);
    if (i) text += ' ';
    text += move;
  }
  return text;
}

// Reads one game and checks that the reader left the position as it found it.
class PgnReader : public ::testing::Test {
 protected:
  // The reader plays moves on the global position to check them. The start position saved here is
  // what ExpectStartPosition compares against after each read.
  void SetUp() override {
    SetUpStartPosition();
    startKey = PositionKey;
    std::memcpy(startBoard, Board, sizeof startBoard);
  }
  void ExpectStartPosition() const {
    EXPECT_EQ(PositionKey, startKey);
    EXPECT_EQ(0, std::memcmp(startBoard, Board, sizeof startBoard));
    EXPECT_EQ(SideToMove, White);
    // The history pointer back at its base means every move made while reading was taken back.
    EXPECT_EQ(HistoryTop, HistoryStack);
  }
  // The message of the error that reading the next game raises, or "" when it raises none.
  std::string ErrorOfNextGame(PgnStream& stream) {
    // Only GameFileError is caught; any other exception escapes and fails the test.
    try {
      ReadPgnGame(record, stream);
    } catch (const GameFileError& error) {
      return error.text;
    }
    return "";
  }

  // Shared by all reads of a test, so each read overwrites the previous game.
  GameRecord record{};
  HashKey startKey = 0;
  PieceCode startBoard[64] = {};
};

// `header` is the result value plus the ply count. For example, "Plain" has four plies, so its
// header is 0x8000 + 4 = 0x8004.
struct ReadCase {
  const char* name;
  const char* pgn;
  uint16_t result;
  uint16_t header;
  const char* moves;
};

// The cases cover move numbers with or without a space, "2..." continuations, $ glyphs, nested
// comments and variations, and castling with zeros or letters. They also cover CR-LF line ends, a
// byte order mark, a comment before the tags and a missing final result.
const ReadCase ReadCases[] = {
    {"Plain", "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n", 0x8000, 0x8004, "e2e4 e7e5 g1f3 b8c6"},
    {"NumbersDotsAndGlyphs", "[Result \"0-1\"]\n1. e4 $14 e5 $1 2. Nf3 2... Nc6 3.Bb5 3...a6 10. 0-1", 0x4000, 0x4006,
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
    {"ResultAfterMoveNumberOne", "[Result \"1-0\"]\n1. e4 1... e5 1-0", 0x8000, 0x8002, "e2e4 e7e5"},
    {"Draw", "[Result \"1/2-1/2\"]\n1. d4 d5 1/2-1/2\n", 0xC000, 0xC002, "d2d4 d7d5"},
    {"NestedCommentsAndVariations",
     "[Result \"1-0\"]\n1. e4 {a {nested} comment} e5 (1... c5 (1... e6 2. d4) 2. Nf3) 2. Nf3 1-0", 0x8000, 0x8003,
     "e2e4 e7e5 g1f3"},
    {"ParenthesesInsideACommentOfAVariation", "[Result \"1-0\"]\n1. e4 (1. d4 {a ) here} d5 {and ( there}) e5 1-0",
     0x8000, 0x8002, "e2e4 e7e5"},
    {"LineComments", "[Result \"1-0\"]\n1. e4 ; a ) comment {\ne5 (1... c5 ; another ) one\n2. Nf3) 1-0", 0x8000,
     0x8002, "e2e4 e7e5"},
    {"WordEndsAtAVariation", "[Result \"1-0\"]\n1. e4(1. d4) e5 1-0", 0x8000, 0x8002, "e2e4 e7e5"},
    {"CastlingWithZerosAgainstZeroOneResult",
     "[Result \"0-1\"]\n1. e4 d5 2. Nf3 Qd6 3. Be2 Bd7 4. 0-0 Nc6 5. d3 0-0-0 0-1", 0x4000, 0x400A,
     "e2e4 d7d5 g1f3 d8d6 f1e2 c8d7 e1g1 b8c6 d2d3 e8c8"},
    {"CastlingWithLetters", "[Result \"1-0\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O 1-0", 0x8000, 0x8007,
     "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1"},
    {"CarriageReturnsAndDecorations", "[Result \"1-0\"]\r\n\r\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6?? 4. Qxf7#\r\n1-0\r\n",
     0x8000, 0x8007, "e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7"},
    {"ByteOrderMark", "\xEF\xBB\xBF[Result \"1-0\"]\n1. e4 1-0", 0x8000, 0x8001, "e2e4"},
    {"CommentBeforeTheTags", "{collection header}\n\n[Result \"1-0\"]\n1. e4 1-0", 0x8000, 0x8001, "e2e4"},
    {"NoResultAtTheEndOfTheFile", "[Result \"0-1\"]\n1. f3 e5 2. g4 Qh4#", 0x4000, 0x4004, "f2f3 e7e5 g2g4 d8h4"},
};

}  // namespace

TEST_F(PgnReader, ReadsTheMainLineAndResult) {
  for (const ReadCase& c : ReadCases) {
    SCOPED_TRACE(c.name);
    PgnStream stream{std::string_view(c.pgn)};
    EXPECT_EQ(ReadPgnGame(record, stream), c.result);
    EXPECT_EQ(record.header, c.header);
    EXPECT_EQ(MovesText(record), c.moves);
    ExpectStartPosition();
  }
}

TEST_F(PgnReader, CutsOverlongTagLinesAndStillFindsTheResult) {
  // The Annotator value is 5000 characters long and the Result tag is padded with 900 spaces; the
  // result must still be read as 0-1.
  std::string pgn =
      "[Annotator \"" + std::string(5000, 'a') + "\"]\n[Result \"0-1\"" + std::string(900, ' ') + "]\n1. e4 e5 0-1\n";
  PgnStream stream{std::string_view(pgn)};
  EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
  EXPECT_EQ(MovesText(record), "e2e4 e7e5");
}

// Ten characters are "Nf3" plus seven '!'. The rest of the word is consumed, so the stream stops
// at the space that follows it.
TEST_F(PgnReader, KeepsTenCharactersOfAWordAndDropsTheRest) {
  std::string pgn = "Nf3!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! e5";
  PgnStream stream{std::string_view(pgn)};
  // The word is matched against the start position set by SetUp.
  EXPECT_EQ(ReadSanToken(record, stream), MakeMoveCode(62, 45, KindQuiet));
  EXPECT_STREQ(record.token, "Nf3!!!!!!!");
  EXPECT_EQ(stream.Get(), ' ');
}

TEST_F(PgnReader, RejectsAVeryLongWordWithoutHarm) {
  // The 3000-letter word rejects only its own game; the printed line shows just its first ten
  // letters, and the following game is still read.
  std::string pgn = "[Result \"1-0\"]\n1. " + std::string(3000, 'N') + " e5 1-0\n\n[Result \"1-0\"]\n1. d4 1-0\n";
  PgnStream stream{std::string_view(pgn)};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadPgnGame(record, stream), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "move: NNNNNNNNNN, plyNo:1\n");
  EXPECT_EQ(ReadPgnGame(record, stream), 0x8000);
  EXPECT_EQ(MovesText(record), "d2d4");
}

// Unusable games give 0 and leave the stream at the next game, which reads normally.
TEST_F(PgnReader, RejectedGamesLeaveTheNextGameReadable) {
  struct Case {
    const char* name;
    const char* game;
    const char* printed;
  };
  // `printed` is the reader's stdout for the rejection. The star game and the game without moves
  // print nothing.
  const Case cases[] = {
      {"StarGame", "[Result \"*\"]\n1. e4 e5 *\n", ""},
      {"NoMoves", "[Result \"1-0\"]\n\n1-0\n", ""},
      {"UnreadableWord",
       "[Result \"1-0\"]\n1. e4 e5 2. Ze3 Nc6 3. Bb5 {a comment\n[not a tag]} a6 ; line { comment\n1-0\n",
       "move: Ze3, plyNo:3\n"},
      {"ResultDiffersFromTheTag", "[Result \"1-0\"]\n1. e4 e5 0-1\n", "move: -1, plyNo:3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same valid game follows every case to prove that the rejection did not eat into it.
    std::string pgn = std::string(c.game) + "\n[Event \"next\"]\n[Result \"0-1\"]\n1. d4 d5 0-1\n";
    PgnStream stream{std::string_view(pgn)};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadPgnGame(record, stream), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    ExpectStartPosition();
    SkipBetweenGames(stream);
    EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
    EXPECT_EQ(MovesText(record), "d2d4 d7d5");
  }
}

TEST_F(PgnReader, StarGameConsumesItsStar) {
  // Reading the star game consumes the '*' and nothing after it, so the next character is 'x'.
  PgnStream stream{std::string_view("[Result \"*\"]\n1. e4 e5 *x")};
  EXPECT_EQ(ReadPgnGame(record, stream), 0);
  EXPECT_EQ(stream.Get(), 'x');
}

TEST_F(PgnReader, GameWithoutResultMarkerEndsAtTheNextTagSection) {
  // The first game has no result marker, so it ends where the next tag section starts and takes
  // its result from its own Result tag.
  PgnStream stream{std::string_view("[Result \"1-0\"]\n1. e4 e5\n[Result \"0-1\"]\n1. d4 d5 0-1")};
  EXPECT_EQ(ReadPgnGame(record, stream), 0x8000);
  EXPECT_EQ(MovesText(record), "e2e4 e7e5");
  EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
  EXPECT_EQ(MovesText(record), "d2d4 d7d5");
}

TEST_F(PgnReader, EndOfStreamIsNoGame) {
  // The inputs are empty text, whitespace only, and tags without movetext. None is a game, and
  // each leaves the stream exhausted.
  for (const char* text : {"", "   \n\n", "[Event \"x\"]\n[Result \"1-0\"]\n"}) {
    PgnStream stream{std::string_view(text)};
    EXPECT_EQ(ReadPgnGame(record, stream), 0);
    EXPECT_FALSE(stream.Good());
  }
}

TEST_F(PgnReader, ContradictionsRaiseTheirMessages) {
  struct Case {
    const char* pgn;
    const char* error;
  };
  // These contradictions throw instead of returning 0. Output printed before the throw is captured
  // and thrown away.
  const Case cases[] = {
      {"[Event \"x\"]\n\n1. e4 e5 1-0\n\n[Result \"1-0\"]\n1. e4 1-0\n", "Result Error 2"},
      {"[Result \"10\"]\n1. e4 1-0\n", "Result Error 1"},
      {"[Result]\n1. e4 1-0\n", "Result Error 1"},
      {"[Result \"1-0\"]\n1. e4 * e5 1-0\n", "Result * error"},
      {"[Result \"1-0\"]\n1. e4 e5 1-1\n", "wrong end result 1"},
      {"[Result \"1/2-1/2\"]\n1. e4 e5 1/2-1/3\n", "wrong end result 1"},
      {"[Result \"1-0\"]\n1. e5 1-0\n", "MOVE NOT LEGAL 1"},
      {"[Result \"1-0\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. O-O Nd4 1-0\n", "MOVE NOT LEGAL 2 - check revealed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pgn);
    PgnStream stream{std::string_view(c.pgn)};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOfNextGame(stream), c.error);
    ::testing::internal::GetCapturedStdout();
    ExpectStartPosition();
  }
}

TEST_F(PgnReader, IllegalMovePrintsBoardAndMove) {
  PgnStream stream{std::string_view("[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n")};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ErrorOfNextGame(stream), "MOVE NOT LEGAL 1");
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("move: Ke3, plyNo:3\n"), std::string::npos) << printed;
  // Besides the move line, the output must hold more text, namely the board.
  EXPECT_GT(printed.size(), std::strlen("move: Ke3, plyNo:3\n"));
}

// Knight shuffles: the game of `plies` plies ends with the knights at home or out.
std::string ShuffleGame(int plies) {
  // The knights cycle out and back every four plies, so any prefix of this sequence is legal. Move
  // numbers go before White's plies, so ShuffleGame(2) gives "1. Nf3 Nf6 1/2-1/2".
  const char* words[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  std::string pgn = "[Result \"1/2-1/2\"]\n";
  for (int i = 0; i < plies; ++i) {
    if (i % 2 == 0) pgn += std::to_string(i / 2 + 1) + ". ";
    pgn += words[i % 4];
    pgn += ' ';
  }
  return pgn + "1/2-1/2\n\n";
}

TEST_F(PgnReader, TakesGamesUpTo1023PliesAndSkipsLongerOnesWhole) {
  // The limit is 1023 plies: the games of 1024 and 1500 plies return 0, and the 2-ply game after
  // them still reads. This shows that over-long games are skipped whole.
  std::string pgn = ShuffleGame(1023) + ShuffleGame(1024) + ShuffleGame(1500) + ShuffleGame(2);
  PgnStream stream{std::string_view(pgn)};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadPgnGame(record, stream), 0xC000);
  EXPECT_EQ(PlyCount(record.header), 1023);
  ExpectStartPosition();
  EXPECT_EQ(ReadPgnGame(record, stream), 0);
  ExpectStartPosition();
  EXPECT_EQ(ReadPgnGame(record, stream), 0);
  ExpectStartPosition();
  EXPECT_EQ(ReadPgnGame(record, stream), 0xC000);
  EXPECT_EQ(MovesText(record), "g1f3 g8f6");
  ::testing::internal::GetCapturedStdout();
}

// Blank lines, brace comments and line comments between games are skipped. A comment after the
// last game leaves the stream exhausted.
TEST_F(PgnReader, BetweenGamesCommentsAndBlankLinesAreSkipped) {
  std::string pgn =
      "[Result \"1-0\"]\n1. e4 1-0\n\n\n{ between games }\n; a line comment\n\n"
      "[Result \"0-1\"]\n1. d4 0-1\n{ trailing }\n";
  PgnStream stream{std::string_view(pgn)};
  EXPECT_EQ(ReadPgnGame(record, stream), 0x8000);
  SkipBetweenGames(stream);
  EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
  EXPECT_EQ(MovesText(record), "d2d4");
  SkipBetweenGames(stream);
  EXPECT_FALSE(stream.Good());
}

TEST_F(PgnReader, ReadsFromAFileAcrossBufferRefills) {
  // Enough games to cross the stream's buffer many times, with words split at every possible place.
  std::string pgn;
  // Event values of 0 to 36 characters shift every game's offset, so words fall across buffer
  // boundaries at many positions.
  for (int i = 0; i < 3000; ++i)
    pgn += "[Event \"" + std::string(i % 37, 'e') + "\"]\n[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n\n";
  zelkor::testing::WriteFile("refill.pgn", pgn);
  InputFile file;
  ASSERT_TRUE(file.Open("refill.pgn"));
  PgnStream stream(file);
  int games = 0;
  // The loop ends only because SkipBetweenGames consumes the trailing blank line after the last
  // game.
  while (stream.Good()) {
    ASSERT_EQ(ReadPgnGame(record, stream), 0x8000);
    ASSERT_EQ(MovesText(record), "e2e4 e7e5 g1f3");
    ++games;
    SkipBetweenGames(stream);
  }
  EXPECT_EQ(games, 3000);
}

TEST_F(PgnReader, LogsTagsMovetextAndRejections) {
  // The reader's log goes to its own file for these reads and is switched back before the file is
  // read.
  ReopenLog("pgn_reader.log");
  PgnStream stream{
      std::string_view("[Result \"1-0\"]\n1. e4 e5 1-0\n[Result \"1-0\"]\n1. Ze4 1-0\n[Result \"1-0\"]\n1-0")};
  ::testing::internal::CaptureStdout();
  ReadPgnGame(record, stream);
  ReadPgnGame(record, stream);
  ReadPgnGame(record, stream);
  ::testing::internal::GetCapturedStdout();
  ReopenLog("Zelkor.log");
  std::string log = zelkor::testing::ReadFile("pgn_reader.log");
  // The log keeps the tag lines and a blank line, then the movetext without a space after the move
  // number. A rejected word is followed by ERROR, and a game with no moves gets {NOMOVES}.
  EXPECT_NE(log.find("[Result \"1-0\"]\n\n1.e4 e5 1-0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1.Ze4ERROR\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" {NOMOVES}\n"), std::string::npos) << log;
}

namespace {

// Reads every game of the text (a skipped game, an error) with the log under the given name; returns the log.
std::string LogOfReading(std::string_view text, const char* logName, bool batched) {
  ReopenLog(logName);
  {
    // When batched, the batch lives only inside this block, so it has ended before the log is
    // switched back and read.
    std::optional<PgnLogBatch> batch;
    if (batched) batch.emplace();
    GameRecord record{};
    PgnStream stream(text);
    ::testing::internal::CaptureStdout();
    try {
      // Skips first, then reads while text remains. A GameFileError ends the loop.
      for (SkipBetweenGames(stream); stream.Good(); SkipBetweenGames(stream)) ReadPgnGame(record, stream);
    } catch (const GameFileError&) {
      // Held lines are flushed before the line written after the error, so both logs keep the same
      // order.
      if (batch) batch->Flush();
      LogText("after the error");
    }
    ::testing::internal::GetCapturedStdout();
  }
  ReopenLog("Zelkor.log");
  return zelkor::testing::ReadFile(logName);
}

}  // namespace

// Held log lines go out in pieces of some 64 KB: the log must hold the same bytes as with a write per game,
// across several pieces, with a rejected game, and with a line written after an error.
TEST_F(PgnReader, BatchedLogHasTheSameBytes) {
  std::string games = zelkor::testing::ReadFile(ZELKOR_TEST_DATA "/games.pgn");
  // The sample games appear three times with a rejected game among them. The text ends with an
  // illegal king move that throws and stops the reading.
  std::string text = games + "\n[Result \"1-0\"]\n1. Ze4 1-0\n\n" + games + "\n" + games +
                     "\n[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n";
  std::string plain = LogOfReading(text, "plain.log", false);
  // 3u << 16 is 196,608 bytes, more than three pieces of 64 KB.
  EXPECT_GT(plain.size(), 3u << 16);
  EXPECT_NE(plain.find("1.Ze4ERROR\n"), std::string::npos);
  EXPECT_TRUE(plain.ends_with("Ke3MOVE NOT LEGAL 1\nafter the error\n")) << plain.substr(plain.size() - 200);
  EXPECT_EQ(LogOfReading(text, "batched.log", true), plain);
}

namespace {

// Real tag sections: a lichess game as the site exports it (clock and evaluation commands in its comments)
// and a lichess study chapter's header.
constexpr const char* LichessTags =
    "[Event \"Rated Bullet game\"]\n[Site \"https://lichess.org/4snemu9c\"]\n[Date \"????.??.??\"]\n"
    "[Round \"?\"]\n[White \"schutzstaffel\"]\n[Black \"giao\"]\n[Result \"0-1\"]\n[WhiteElo \"1827\"]\n"
    "[BlackElo \"1426\"]\n[TimeControl \"60+0\"]\n[Termination \"Normal\"]\n\n";
// A comment here breaks across a line, so a line starts with an evaluation command that must not
// be taken for a tag pair.
constexpr const char* LichessGame =
    "1. d4 { [%eval 0.2] [%clk 0:01:00] } 1... d5 { [%eval 0.25] [%clk 0:01:00] } 2. c4 {\n"
    "[%eval 0.1] [%clk 0:00:59] } 2... e6 { [%clk 0:00:58] } 0-1\n";
constexpr const char* StudyTags =
    "[White \"Magnus Carlsen\"]\n[Black \"Alexander Grischuk\"]\n[Date \"2009.03.04\"]\n[Result \"1-0\"]\n"
    "[Site \"Linares ESP\"]\n[Event \"Linares\"]\n[Round \"12\"]\n";

}  // namespace

// A comment or variation that closes is read whole, whatever lines it holds: tag pairs inside it are its
// text. One left open must not swallow the games after it: it ends at the tag pair that begins the next game,
// its own game is rejected, and the next game reads normally. Clock commands are not tag pairs.
TEST_F(PgnReader, ClosedCommentsAreReadWholeAndUnclosedOnesLoseOnlyTheirGame) {
  // A `result` of 0 means the game is rejected, and its `moves` are not checked.
  struct Case {
    const char* name;
    std::string game;
    uint16_t result;
    const char* moves;
  };
  const std::string lichess = std::string(LichessTags) + LichessGame;
  const Case cases[] = {
      {"ClockLinesInAClosedComment",
       "[Result \"1-0\"]\n1. e4 { [%clk 0:03:00]\n[%clk 0:03:00]\n  [%eval 0.2] } e5 2. Nf3 {\n[%clk 0:02:59]\n} 1-0\n",
       0x8000, "e2e4 e7e5 g1f3"},
      {"TagLikeTextInAClosedComment", "[Result \"1-0\"]\n1. e4 {\n[see game 5]\n[Name]\n} e5 1-0\n", 0x8000,
       "e2e4 e7e5"},
      {"TagPairInAClosedComment", "[Result \"1-0\"]\n1. e4 { the source:\n[Name \"value\"]\nsee above } e5 1-0\n",
       0x8000, "e2e4 e7e5"},
      {"CloseOnTheTagPairLine", "[Result \"1-0\"]\n1. e4 {\n[Name \"value\"] } e5 1-0\n", 0x8000, "e2e4 e7e5"},
      {"StudyHeaderInAClosedComment",
       std::string("[Result \"1-0\"]\n1. e4 { as in\n") + StudyTags + "\nwhere White won } e5 2. Nf3 1-0\n", 0x8000,
       "e2e4 e7e5 g1f3"},
      {"WholeGameInAClosedComment",
       std::string("[Result \"1-0\"]\n1. e4 { compare\n") + LichessTags + LichessGame + "} e5 1-0\n", 0x8000,
       "e2e4 e7e5"},
      {"TagPairsInAClosedVariation",
       "[Result \"1-0\"]\n1. e4 (1. d4 d5\n[White \"x\"]\n[Black \"y\"]\n2. c4 {\n[Event \"z\"]\n}) e5 1-0\n", 0x8000,
       "e2e4 e7e5"},
      {"TagPairsInAClosedCommentOfALichessGame",
       std::string(LichessTags) + "1. d4 { [%eval 0.2] [%clk 0:01:00] } 1... d5 { played before in\n" + StudyTags +
           "} 2. c4 { [%clk 0:00:59] } 0-1\n",
       0x4000, "d2d4 d7d5 c2c4"},
      {"UnclosedComment", "[Result \"1-0\"]\n1. e4 { forgot to close\n2. Nf3 1-0\n", 0, ""},
      {"UnclosedCommentWithClockLines", "[Result \"1-0\"]\n1. e4 { [%clk 0:03:00]\n[%clk 0:03:00]\n1-0\n", 0, ""},
      {"UnclosedCommentBeforeATagPair", "[Result \"1-0\"]\n1. e4 { open\n[Name \"value\"]\n", 0, ""},
      {"UnclosedVariation", "[Result \"1-0\"]\n1. e4 (1. d4 d5\n1... e5 1-0\n", 0, ""},
      {"UnclosedCommentInAVariation", "[Result \"1-0\"]\n1. e4 (1. d4 {no end) e5 1-0\n", 0, ""},
      {"UnclosedNestedVariation", "[Result \"1-0\"]\n1. e4 (1. d4 (1. c4) e5 1-0\n", 0, ""},
      {"UnclosedCommentInALichessGame", std::string(LichessTags) + "1. d4 { [%eval 0.2] [%clk 0:01:00]\n1... d5 0-1\n",
       0, ""},
  };
  // Each game is followed by a plain game and by a lichess game, which must both read normally.
  for (const Case& c : cases) {
    // The plain follower starts with "\n  ", which tells it apart below. The exported game is
    // included twice, so reading must recover twice after a bad game.
    for (const std::string& next : {std::string("\n  [Event \"next\"]\n[Result \"0-1\"]\n1. d4 d5 0-1\n"),
                                    "\n" + lichess + "\n" + lichess}) {
      SCOPED_TRACE(std::string(c.name) + " before " + next.substr(0, 20));
      const std::string pgn = c.game + next;
      PgnStream stream{std::string_view(pgn)};
      EXPECT_EQ(ReadPgnGame(record, stream), c.result);
      if (c.result) {
        EXPECT_EQ(MovesText(record), c.moves);
      }
      ExpectStartPosition();
      // One game to read after the plain follower, two after the exported ones.
      for (int i = next.starts_with("\n  ") ? 1 : 2; i > 0; --i) {
        SkipBetweenGames(stream);
        EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
        // The exported game is d4 d5 c4 e6 with result 0-1, like the plain one.
        EXPECT_EQ(MovesText(record), next.starts_with("\n  ") ? "d2d4 d7d5" : "d2d4 d7d5 c2c4 e7e6");
      }
      ExpectStartPosition();
      SkipBetweenGames(stream);
      EXPECT_FALSE(stream.Good());
    }
  }
}

// From a file, the look-ahead for a comment's close crosses the stream's buffer refills at every offset.
TEST_F(PgnReader, ClosedCommentsWithTagPairsAcrossBufferRefills) {
  std::string pgn;
  for (int i = 0; i < 2000; ++i) {
    // Comment text of 0 to 52 and 0 to 96 characters around the study tags moves the close of each
    // comment to many offsets relative to the buffer.
    pgn += std::string("[Result \"1-0\"]\n1. e4 {") + std::string(i % 53, 'c') + "\n" + StudyTags +
           std::string(i % 97, 'x') + "\n} e5 1-0\n\n";
    // Every 100th pass adds an unclosed game, 20 in all for i from 0 to 1900, each with a
    // different amount of text after its open brace.
    if (i % 100 == 0) pgn += "[Result \"1-0\"]\n1. d4 { open\n" + std::string(i, 'y') + "\n";
  }
  zelkor::testing::WriteFile("tag-comments.pgn", pgn);
  InputFile file;
  ASSERT_TRUE(file.Open("tag-comments.pgn"));
  PgnStream stream(file);
  int read = 0;
  int rejected = 0;
  while (stream.Good()) {
    if (ReadPgnGame(record, stream) == 0x8000) {
      ASSERT_EQ(MovesText(record), "e2e4 e7e5");
      ++read;
    } else {
      ++rejected;
    }
    SkipBetweenGames(stream);
  }
  EXPECT_EQ(read, 2000);
  EXPECT_EQ(rejected, 20);
}

// The end of the file inside a comment or variation rejects the game instead of counting it as read.
TEST_F(PgnReader, EndOfFileInsideACommentOrVariationRejectsTheGame) {
  // The three inputs are an open comment, an open variation, and an open variation that contains a
  // closed comment.
  for (const char* pgn : {"[Result \"1-0\"]\n1. e4 e5 { no end [%clk 0:03:00]\n", "[Result \"1-0\"]\n1. e4 e5 (1... c5",
                          "[Result \"1-0\"]\n1. e4 e5 (1... c5 {x}"}) {
    SCOPED_TRACE(pgn);
    PgnStream stream{std::string_view(pgn)};
    EXPECT_EQ(ReadPgnGame(record, stream), 0);
    EXPECT_FALSE(stream.Good());
    ExpectStartPosition();
  }
}

// A comment left open between games ends at the next tag pair as well.
TEST_F(PgnReader, UnclosedCommentBetweenGamesEndsAtTheNextTagPair) {
  // The open brace after the first game's result does not hide the next game, which starts at its
  // tag pair.
  PgnStream stream{std::string_view("[Result \"1-0\"]\n1. e4 1-0\n{ open\n[Result \"0-1\"]\n1. d4 0-1\n")};
  EXPECT_EQ(ReadPgnGame(record, stream), 0x8000);
  SkipBetweenGames(stream);
  EXPECT_EQ(ReadPgnGame(record, stream), 0x4000);
  EXPECT_EQ(MovesText(record), "d2d4");
}
