// Helpers for the move-generation tests: setting up positions, reading lists and naming moves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "support/SimpleMoves.h"

namespace zelkor::testing {

inline int SquareAt(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

inline Move MoveFrom(const char* from, const char* to, MoveKind kind) {
  return MakeMoveCode(SquareAt(from), SquareAt(to), kind);
}

inline void SetUpPosition(const char* fen) {
  InitTables();
  ASSERT_TRUE(SetupBoard(fen)) << fen;
}

inline std::vector<MoveEntry> ListOf(MoveEntry* first, MoveEntry* end) { return {first, end}; }

inline std::vector<MoveEntry> AllMoves() {
  static MoveEntry list[MaxMoves];
  return ListOf(list, GenerateAllMoves[SideToMove](list));
}

inline std::vector<MoveEntry> Captures() {
  static MoveEntry list[MaxMoves];
  return ListOf(list, GenerateCaptures[SideToMove](list));
}

// Evasions after ComputeCheckers on a fresh check state.
inline std::vector<MoveEntry> Evasions() {
  static MoveEntry list[MaxMoves];
  CheckState check{};
  ComputeCheckers(check);
  return ListOf(list, GenerateEvasions[SideToMove](list, check));
}

inline std::vector<std::string> TextsOf(const std::vector<MoveEntry>& list) {
  std::vector<std::string> texts;
  for (const MoveEntry& e : list) texts.push_back(MoveText(e.Move));
  return texts;
}

inline const MoveEntry* FindEntry(const std::vector<MoveEntry>& list, Move move) {
  for (const MoveEntry& e : list) {
    if (e.Move == move) return &e;
  }
  return nullptr;
}

// The square value the move ordering reads: the selected table's entry at the square itself, for both
// colours.
inline int SquareValue(PieceCode piece, const char* square) {
  const int m = MaterialIndex(TotalMaterial);
  const int16_t* const* selectors[] = {PawnTableByMaterial, KnightTableByMaterial, BishopTableByMaterial,
                                       RookTableByMaterial, QueenTableByMaterial,  KingTableByMaterial};
  return selectors[(piece - 1) / 2][m][SquareAt(square)];
}

}  // namespace zelkor::testing
