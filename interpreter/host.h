#pragma once
// What the interpreter asks of the program around it. It draws, waits and reads input
// only through a host, a template parameter, so a step costs no virtual call.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace setkohod {

// Every host: the headless runner's, the benchmarks', the tests' and the screen's.
template <class H>
concept RunHost = requires(H& h, int x, int y, std::string_view bytes) {
  h.DrawField();                                               // the whole grid, the cell at (IpX, IpY) highlighted
  h.DrawCell(x, y);                                            // one grid cell (1-based) without highlight
  h.ShowOutput();                                              // OutputLine, trimmed and shown
  h.Printed(bytes);                                            // what "," or "." just appended to OutputLine
  { h.ReadNumber() } -> std::same_as<std::optional<uint8_t>>;  // "&": none when input ended
  { h.ReadChar() } -> std::same_as<std::optional<uint8_t>>;    // "~": none when input ended
};

// A host that shows the run and takes keys while it goes. What a cell drawing leaves of
// the attribute and the cursor is the host's own business, settled in its own calls.
template <class H>
concept InteractiveHost = RunHost<H> && requires(H& h, int x, int y, uint16_t ms) {
  h.DrawCursorCell(x, y);                         // one grid cell as the pointer's, highlighted
  { h.KeyWaiting() } -> std::same_as<bool>;       // a key code waits; cheap, asks nobody
  { h.PollKeys() } -> std::same_as<bool>;         // looks for new keys (a frame may be shown)
  { h.PollEvery() } -> std::convertible_to<int>;  // steps until the next PollKeys, 1 or more
  { h.ReadKey() } -> std::same_as<uint8_t>;       // the next key code
  h.Delay(ms);                                    // waits ms milliseconds, keys kept waiting
};

// A host whose counts of steps between looks for keys are no promise (learnt from the
// clock, and varied on purpose), and which can tell that a look now would do nothing:
// show no frame, read no input, find no key. Such a look may be taken as done where the
// blocks stand, at the end of the last block that fits, rather than after single steps
// up to the count: blocks are folded, and single steps to the count can cost more than
// all the block's steps. Nothing shows where a look that does nothing comes.
template <class H>
concept IdleLooker = requires(H& h) {
  { h.LookIdle() } -> std::same_as<bool>;
};

// A host that draws the cells the blocks' "p" store into when told to, rather than at
// every "p": the screen's, since a loop that keeps storing into one cell would draw it
// a million times a second for a frame that shows it once. StoredCell(cell) notes a
// store into cell 0-1999; DrawStoredCells() draws each noted cell as DrawCell would
// have, at the latest before the run draws or shows anything else, looks for keys or
// leaves the blocks, so nothing on the screen can tell the difference.
template <class H>
concept StoreDeferrer = requires(H& h, uint32_t cell) {
  h.StoredCell(cell);
  h.DrawStoredCells();
};

// A host that wants to know which cells "p" writes (with the value it held before) and
// "g" reads, with their values (cell 0-1999): a debugger's. Asked for at compile time, so
// other hosts pay nothing.
template <class H>
concept CellObserver = requires(H& h, uint32_t cell, uint8_t old, uint8_t v) {
  h.CellPut(cell, old, v);
  h.CellGot(cell, v);
};

// A cell observer that may pause the run right after a "p" it was told of (a debugger's
// watches): its CellPut says so, and StorePaused is true from that "p" on until the host
// itself lets the run go on. The run then stops after that step, the machine as the
// step loop leaves it there.
template <class H>
concept StoreStopper = CellObserver<H> && requires(H& h, uint32_t cell, uint8_t v) {
  { h.CellPut(cell, v, v) } -> std::same_as<bool>;
  { h.StorePaused() } -> std::same_as<bool>;
};

}  // namespace setkohod
