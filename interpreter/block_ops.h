#pragma once
// The operations of compiled blocks (blocks.h), in one list: BlockOpKind, the block loop's
// dispatch (block_run.h) and the compiler's choice of operation are all made from it,
// so that adding, removing or moving one line changes all three alike.
#include <array>
#include <cstdint>
#include <string_view>

#include "interpreter/commands.h"

namespace setkohod {

// The stack effect of an operation that carries out the command in its a (Io).
inline constexpr int8_t kAsCommandA = -1;

// Which of its command's operands an operation is given (in a, b and c) rather than
// popping them: the compiler folds the constants it knows into the operation.
enum class Given : uint8_t {
  None,    // all from the stack
  Top,     // the top one: a in "b op a"
  TopTwo,  // the top two: y and x of "p"
  All,     // every one
};

// X(name, command, given, pops, pushes, note): one line per operation, in the order of
// BlockOpKind. command is the one whose behaviour it carries out (Nop: none of one
// command's); pops and pushes are its stack effect, by which the compiler counts how far
// a block grows the stack (kAsCommandA: those of the command in a); the note says what
// it leaves, w and v the values it pops (v the top one), a, b and c its operands. The
// last operation of a block is one of the ends, from Halt on.
#define SETKOHOD_BLOCK_OPS(X)                                                                                      \
  X(Push, Digit, All, 0, 1, "a")                                                                                   \
  X(Dup, Dup, None, 1, 2, "v v")                                                                                   \
  X(Swap, Swap, None, 2, 2, "v w")                                                                                 \
  X(Drop, Drop, None, 1, 0, "nothing")                                                                             \
  X(Not, Not, None, 1, 1, "v == 0")                                                                                \
  X(Add, Add, None, 2, 1, "w + v")                                                                                 \
  X(Sub, Sub, None, 2, 1, "w - v")                                                                                 \
  X(Mul, Mul, None, 2, 1, "w * v")                                                                                 \
  X(Greater, Greater, None, 2, 1, "w > v")                                                                         \
  X(Div, Div, None, 2, 1, "w / v; v = 0 ends the run on this cell; b: growth before")                              \
  X(Mod, Mod, None, 2, 1, "w % v; v = 0 ends the run on this cell; b: growth before")                              \
  X(AddConst, Add, Top, 1, 1, "v + a")                                                                             \
  X(SubConst, Sub, Top, 1, 1, "v - a")                                                                             \
  X(MulConst, Mul, Top, 1, 1, "v * a")                                                                             \
  X(GreaterConst, Greater, Top, 1, 1, "v > a")                                                                     \
  X(DivConst, Div, Top, 1, 1, "v / a, a not 0")                                                                    \
  X(ModConst, Mod, Top, 1, 1, "v % a, a not 0")                                                                    \
  X(MulAddConst, Nop, None, 1, 1, "v * a + b: a row of +, - and * by constants, folded")                           \
  X(Get, Get, None, 2, 1, "cell (w, v), 0 outside the grid")                                                       \
  X(GetAt, Get, All, 0, 1, "cell (a, b), inside the grid")                                                         \
  X(Put, Put, None, 3, 0, "nothing; of u w v, cell (w, v) := u if inside the grid")                                \
  X(PutAt, Put, TopTwo, 1, 0, "nothing; cell (a, b) := v, inside the grid")                                        \
  X(PutValueAt, Put, All, 0, 0, "nothing; cell (a, b) := c, inside the grid")                                      \
  X(Io, Nop, None, kAsCommandA, kAsCommandA, "as \",\", \".\", \"&\" or \"~\" in a; b: growth before")             \
  X(Draw, Nop, None, 0, 0, "nothing; its cell drawn, the first time since the run began")                          \
  X(Changing, Nop, None, 0, 1, "as its cell, read when it comes: one value more at most")                          \
  X(Stop, Nop, None, 0, 0, "nothing; the block starts on a stop cell: the run stops here, unless it started here") \
  X(Halt, Nop, None, 0, 0, "end: \"@\" on its cell")                                                               \
  X(Jump, Nop, None, 0, 0, "end: on at next[0]")                                                                   \
  X(Branch, Nop, None, 1, 0, "end: next[0] if v is not 0, else next[1]")                                           \
  X(DupBranch, Nop, None, 1, 1, "v; end: as Branch after a Dup")                                                   \
  X(Random, Nop, None, 0, 0, "end: next[RandomBelow(4)]")                                                          \
  X(Slow, Nop, None, 0, 0, "end: its cell step by step, not counted")

enum class BlockOpKind : uint8_t {
#define SETKOHOD_KIND(name, ...) name,
  SETKOHOD_BLOCK_OPS(SETKOHOD_KIND)
#undef SETKOHOD_KIND
      Count
};

struct BlockOpInfo {
  BlockOpKind kind;
  std::string_view name;
  Command command;
  Given given;
  int8_t pops, pushes;  // kAsCommandA: those of command a
  std::string_view note;
};

inline constexpr BlockOpInfo kBlockOps[] = {
#define SETKOHOD_INFO(name, command, given, pops, pushes, note) \
  {BlockOpKind::name, #name, Command::command, Given::given, pops, pushes, note},
    SETKOHOD_BLOCK_OPS(SETKOHOD_INFO)
#undef SETKOHOD_INFO
};
static_assert(std::size(kBlockOps) == static_cast<size_t>(BlockOpKind::Count));

constexpr const BlockOpInfo& InfoOf(BlockOpKind k) { return kBlockOps[static_cast<size_t>(k)]; }

namespace block_ops {
inline constexpr size_t kCommandCount = static_cast<size_t>(Command::InChar) + 1;
inline constexpr size_t kGivenCount = static_cast<size_t>(Given::All) + 1;
using KindTable = std::array<std::array<BlockOpKind, kGivenCount>, kCommandCount>;
// Per command and operands given, the operation that carries it out (Count: none).
constexpr KindTable MakeKindTable() {
  KindTable t{};
  for (auto& row : t) row.fill(BlockOpKind::Count);
  for (const BlockOpInfo& op : kBlockOps)
    if (op.command != Command::Nop) t[static_cast<size_t>(op.command)][static_cast<size_t>(op.given)] = op.kind;
  return t;
}
inline constexpr KindTable kKindFor = MakeKindTable();
constexpr bool InListOrder() {
  for (size_t i = 0; i < std::size(kBlockOps); ++i)
    if (static_cast<size_t>(kBlockOps[i].kind) != i) return false;
  return true;
}
static_assert(InListOrder());
// An operation that carries out a command given some of its operands pops the rest of
// them and pushes what the command pushes.
constexpr int GivenCount(Given g, int all) {
  return g == Given::None ? 0 : g == Given::Top ? 1 : g == Given::TopTwo ? 2 : all;
}
constexpr bool EffectsAsTheirCommands() {
  for (const BlockOpInfo& op : kBlockOps)
    for (const commands::Entry& e : commands::kEntries)
      if (op.command != Command::Nop && e.info.command == op.command &&
          (op.pops != e.info.pops - GivenCount(op.given, e.info.pops) || op.pushes != e.info.pushes))
        return false;
  return true;
}
static_assert(EffectsAsTheirCommands());
}  // namespace block_ops

// The operation that carries out command c given those of its operands; BlockOpKind::Count
// when the list has none.
constexpr BlockOpKind KindFor(Command c, Given g) {
  return block_ops::kKindFor[static_cast<size_t>(c)][static_cast<size_t>(g)];
}
static_assert(KindFor(Command::Add, Given::Top) == BlockOpKind::AddConst);

// How many values more an operation leaves on the stack than it found (fewer: below 0),
// a being its operand.
constexpr int GrowthOf(BlockOpKind k, uint8_t a) {
  const BlockOpInfo& op = InfoOf(k);
  if (op.pops == kAsCommandA) return kCommands[a].pushes - kCommands[a].pops;
  return op.pushes - op.pops;
}
static_assert(GrowthOf(BlockOpKind::Io, '&') == 1 && GrowthOf(BlockOpKind::Io, ',') == -1);
static_assert(KindFor(Command::Put, Given::TopTwo) == BlockOpKind::PutAt);

}  // namespace setkohod
