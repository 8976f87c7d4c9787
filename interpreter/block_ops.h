#pragma once
// The operations of compiled blocks (blocks.h), in one list: BlockOpKind, the block loop's
// dispatch (block_run.h) and the compiler's choice of operation are all made from it,
// so that adding, removing or moving one line changes all three alike.
#include <array>
#include <cstdint>
#include <string_view>

#include "interpreter/commands.h"

namespace setkohod {

// Which of its command's operands an operation is given (in a, b and c) rather than
// popping them: the compiler folds the constants it knows into the operation.
enum class Given : uint8_t {
  None,    // all from the stack
  Top,     // the top one: a in "b op a"
  TopTwo,  // the top two: y and x of "p"
  All,     // every one
};

// X(name, command, given, stack effect, note): one line per operation, in the order of
// BlockOpKind. command is the one whose behaviour it carries out (Nop: none of one
// command's); the stack effect is deepest value first, a, b and c the operation's own.
// The last operation of a block is one of the ends, from Halt on.
#define SETKOHOD_BLOCK_OPS(X)                                                             \
  X(Push, Digit, All, "-- a", "push a")                                                   \
  X(Dup, Dup, None, "v -- v v", "")                                                       \
  X(Swap, Swap, None, "w v -- v w", "")                                                   \
  X(Drop, Drop, None, "v --", "")                                                         \
  X(Not, Not, None, "v -- v==0", "")                                                      \
  X(Add, Add, None, "w v -- w+v", "")                                                     \
  X(Sub, Sub, None, "w v -- w-v", "")                                                     \
  X(Mul, Mul, None, "w v -- w*v", "")                                                     \
  X(Greater, Greater, None, "w v -- w>v", "")                                             \
  X(Div, Div, None, "w v -- w/v", "v = 0 ends the run on this cell; b: growth before")    \
  X(Mod, Mod, None, "w v -- w%v", "v = 0 ends the run on this cell; b: growth before")    \
  X(AddConst, Add, Top, "w -- w+a", "")                                                   \
  X(SubConst, Sub, Top, "w -- w-a", "")                                                   \
  X(MulConst, Mul, Top, "w -- w*a", "")                                                   \
  X(GreaterConst, Greater, Top, "w -- w>a", "")                                           \
  X(DivConst, Div, Top, "w -- w/a", "a is not 0")                                         \
  X(ModConst, Mod, Top, "w -- w%a", "a is not 0")                                         \
  X(MulAddConst, Nop, None, "w -- w*a+b", "a row of +, - and * by constants, folded")     \
  X(Get, Get, None, "x y -- cell(x,y)", "0 outside the grid")                             \
  X(GetAt, Get, All, "-- cell(a,b)", "(a, b) inside the grid")                            \
  X(Put, Put, None, "v x y --", "cell (x, y) := v, if inside the grid")                   \
  X(PutAt, Put, TopTwo, "v --", "cell (a, b) := v, inside the grid")                      \
  X(PutValueAt, Put, All, "--", "cell (a, b) := c, inside the grid")                      \
  X(Io, Nop, None, "as command a", "\",\", \".\", \"&\" or \"~\"; b: growth before")      \
  X(Draw, Nop, None, "--", "the cell at at is drawn, the first time since the run began") \
  X(Changing, Nop, None, "as the cell", "the cell at at, read when it comes")             \
  X(Stop, Nop, None, "--",                                                                \
    "the block starts on a stop cell: the run stops here, unless it "                     \
    "started here")                                                                       \
  X(Halt, Nop, None, "--", "end: \"@\" at at")                                            \
  X(Jump, Nop, None, "--", "end: on at next[0]")                                          \
  X(Branch, Nop, None, "v --", "end: next[0] if v is not 0, else next[1]")                \
  X(DupBranch, Nop, None, "v -- v", "end: as Branch after a Dup, the value kept")         \
  X(Random, Nop, None, "--", "end: next[RandomBelow(4)]")                                 \
  X(Slow, Nop, None, "as the cell", "end: the cell at at step by step")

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
  std::string_view effect;
  std::string_view note;
};

inline constexpr BlockOpInfo kBlockOps[] = {
#define SETKOHOD_INFO(name, command, given, effect, note) \
  {BlockOpKind::name, #name, Command::command, Given::given, effect, note},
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
}  // namespace block_ops

// The operation that carries out command c given those of its operands; BlockOpKind::Count
// when the list has none.
constexpr BlockOpKind KindFor(Command c, Given g) {
  return block_ops::kKindFor[static_cast<size_t>(c)][static_cast<size_t>(g)];
}
static_assert(KindFor(Command::Add, Given::Top) == BlockOpKind::AddConst);
static_assert(KindFor(Command::Put, Given::TopTwo) == BlockOpKind::PutAt);

}  // namespace setkohod
