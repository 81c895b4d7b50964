/*
 * Generates moves by scanning all 64 squares, building pseudo-legal moves per piece kind plus
 * castling, and keeping a move only if, once made, the mover's king is not attacked. SimplePerft
 * recurses on that filter and counts leaves, with one undo record per depth. MoveText and FindMove
 * turn moves into coordinate text and back. All of it works on the engine's global position and
 * unmakes every move it makes before returning.
 */
#include "support/SimpleMoves.h"

#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor::testing {

namespace {

// Indexed by depth, so each recursion level of SimplePerft keeps its own snapshot while deeper
// levels run.
UndoRecord UndoRecords[16];

void AddPawnMoves(std::vector<Move>& moves, int from, int to, bool capture) {
  // Row 0 is rank 8 and row 7 is rank 1, matching MoveText, which writes '8' minus the row.
  const bool lastRow = RowOf(to) == 0 || RowOf(to) == 7;
  if (!lastRow) {
    moves.push_back(MakeMoveCode(from, to, capture ? KindCapture : KindQuiet));
    return;
  }
  const MoveKind first = capture ? KindCapPromoQueen : KindPromoQueen;
  // A promotion adds four moves, one per kind from the queen kind upward, so the four promotion
  // kinds of each group must be consecutive.
  for (MoveKind kind = first; kind < first + 4; ++kind) moves.push_back(MakeMoveCode(from, to, kind));
}

void AddTargets(std::vector<Move>& moves, int from, Bitboard targets) {
  for (; targets; targets &= targets - 1) {
    const int to = SquareOfLowestBit(targets);
    moves.push_back(MakeMoveCode(from, to, Board[to] == Empty ? KindQuiet : KindCapture));
  }
}

std::vector<Move> PseudoLegalMoves() {
  std::vector<Move> moves;
  const Colour us = SideToMove, them = Opponent(us);
  const Bitboard own = ColourSet[us];
  // White moves toward row 0, so a push subtracts 8: from e2 (square 52) the pawn goes to e3 (44).
  const int forward = us == White ? -8 : 8;
  for (int from = 0; from < 64; ++from) {
    const PieceCode piece = Board[from];
    if (piece == Empty || ColourOf(piece) != us) continue;
    if (piece == PawnOf(us)) {
      const int ahead = from + forward;
      if (Board[ahead] == Empty) {
        AddPawnMoves(moves, from, ahead, false);
        const int startRow = us == White ? 6 : 1;
        // The double push is only tried when the single step is free, and it is always quiet,
        // since it never reaches the last row.
        if (RowOf(from) == startRow && Board[ahead + forward] == Empty)
          moves.push_back(MakeMoveCode(from, ahead + forward, KindQuiet));
      }
      const Bitboard attacks = us == White ? WhitePawnAttacks[from] : BlackPawnAttacks[from];
      for (Bitboard targets = attacks & ColourSet[them]; targets; targets &= targets - 1)
        AddPawnMoves(moves, from, SquareOfLowestBit(targets), true);
      // Zero means there is no en passant square.
      if (EnPassantSquare != 0 && (attacks & SquareMask[EnPassantSquare]))
        moves.push_back(MakeMoveCode(from, EnPassantSquare, KindEnPassant));
    } else if (piece == KnightOf(us)) {
      AddTargets(moves, from, KnightAttacks[from] & ~own);
    } else if (piece == BishopOf(us)) {
      AddTargets(moves, from, DiagonalAttacks(from) & ~own);
    } else if (piece == RookOf(us)) {
      AddTargets(moves, from, StraightAttacks(from) & ~own);
    } else if (piece == QueenOf(us)) {
      AddTargets(moves, from, (StraightAttacks(from) | DiagonalAttacks(from)) & ~own);
    } else {
      // The engine never moves a king next to the other king; the king test relies on that.
      AddTargets(moves, from, KingAttacks[from] & ~own & ~KingAttacks[KingSquare[them]]);
    }
  }
  // Castling needs only the right and empty squares between king and rook here; the king's own
  // legality comes from the test after the move is made.
  struct CastlingOption { Colour colour; uint16_t right; Move move; Bitboard between; };
  auto squares = [](std::initializer_list<int> list) {
    Bitboard set = 0;
    for (int s : list) set |= SquareMask[s];
    return set;
  };
  // 61 and 62 are f1 and g1, 57 to 59 are b1 to d1; 5, 6 and 1 to 3 are the same files on rank 8.
  const CastlingOption options[4] = {{White, RightWhiteShort, CastleWhiteShort, squares({61, 62})},
                                     {White, RightWhiteLong, CastleWhiteLong, squares({57, 58, 59})},
                                     {Black, RightBlackShort, CastleBlackShort, squares({5, 6})},
                                     {Black, RightBlackLong, CastleBlackLong, squares({1, 2, 3})}};
  for (const CastlingOption& option : options) {
    if (option.colour == us && (CastlingRights & option.right) && !(Occupied & option.between))
      moves.push_back(option.move);
  }
  return moves;
}

}  // namespace

std::vector<Move> SimpleLegalMoves() {
  std::vector<Move> legal;
  // One snapshot taken before the loop serves every move, since each move is unmade before the
  // next is made.
  UndoRecord undo{};
  SavePositionSnapshot(undo);
  const Colour us = SideToMove;
  for (Move move : PseudoLegalMoves()) {
    MakeMove(move, undo);
    if (!KingAttacked(move, us)) legal.push_back(move);
    UnmakeMove(move, undo);
  }
  return legal;
}

uint64_t SimplePerft(int depth) {
  if (depth == 0) return 1;
  const std::vector<Move> moves = SimpleLegalMoves();
  // At depth 1 the count of legal moves is the leaf count, which saves a make and unmake per leaf.
  if (depth == 1) return moves.size();
  UndoRecord& undo = UndoRecords[depth];
  SavePositionSnapshot(undo);
  uint64_t nodes = 0;
  for (Move move : moves) {
    MakeMove(move, undo);
    nodes += SimplePerft(depth - 1);
    UnmakeMove(move, undo);
  }
  return nodes;
}

std::string MoveText(Move move) {
  std::string text;
  for (int s : {int(FromSquare(move)), int(ToSquare(move))}) {
    text += static_cast<char>('a' + FileOf(s));
    text += static_cast<char>('8' - RowOf(s));
  }
  const MoveKind kind = KindOf(move);
  // The low two bits of a promotion kind index "qnrb", so queen kinds have low bits 0, knight 1,
  // rook 2 and bishop 3.
  if (kind >= KindPromoQueen && kind <= KindCapPromoBishop) text += "qnrb"[kind & 3];
  return text;
}

Move FindMove(const std::string& text) {
  // Only legal moves are matched, so text naming an illegal or impossible move gives 0.
  for (Move move : SimpleLegalMoves()) {
    if (MoveText(move) == text) return move;
  }
  return 0;
}

}  // namespace zelkor::testing
