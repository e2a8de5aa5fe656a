#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexa {

// The receive ring of the serial line: 10,241 byte positions (0..10,240,
// the position after 10,240 is 0), written by one thread (the serial
// reader) and read by the main thread. Each reader keeps its own place;
// there is no back-pressure: a reader that falls a whole ring behind loses
// the oldest bytes, and is told how many instead of reading overwritten
// ones.
//
// Places are counts of bytes since the ring was reset; the ring position of
// count c is c % positions.
class ReceiveRing {
public:
  static constexpr std::size_t positions = 10241;

  // A reader's place: the count of the next byte it takes.
  struct Reader {
    std::uint64_t next = 0;
    // Bytes overwritten before this reader got to them, since reset.
    std::uint64_t lost = 0;
  };

  // Producer side (one thread at a time).
  void put(const std::uint8_t *bytes, std::size_t n) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    // Claim first: a reader that sees a cell of this batch (each stored
    // with release) also sees the claim, and knows the old byte is gone.
    claimed_.store(w + n, std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i)
      cells_[(w + i) % positions].store(bytes[i], std::memory_order_release);
    written_.store(w + n, std::memory_order_release);
  }

  // Count of bytes written so far.
  std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
  // Where the next byte will be stored (ringHead).
  std::size_t head() const { return static_cast<std::size_t>(written() % positions); }
  static std::size_t positionOf(std::uint64_t count) {
    return static_cast<std::size_t>(count % positions);
  }

  // Copies up to max of the bytes the reader has not taken into out and
  // moves its place on; returns how many. Bytes overwritten before they
  // were copied are skipped and added to reader.lost.
  std::size_t read(Reader &reader, std::uint8_t *out, std::size_t max) const {
    const std::uint64_t w = written();
    skipOverwritten(reader, w);
    std::uint64_t end = w;
    if (end - reader.next > max) end = reader.next + max;
    std::size_t n = 0;
    for (std::uint64_t c = reader.next; c < end; ++c)
      out[n++] = cells_[c % positions].load(std::memory_order_acquire);
    const std::uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    // Anything below claimed - positions may have been replaced while it
    // was copied.
    const std::uint64_t firstIntact = claimed > positions ? claimed - positions : 0;
    std::size_t skip = 0;
    if (firstIntact > reader.next) {
      skip = static_cast<std::size_t>(std::min<std::uint64_t>(firstIntact - reader.next, n));
      for (std::size_t i = skip; i < n; ++i) out[i - skip] = out[i];
      reader.lost += skip;
    }
    reader.next = end;
    if (firstIntact > reader.next) {
      reader.lost += firstIntact - reader.next;
      reader.next = firstIntact;
    }
    return n - skip;
  }

  // True when the reader has something to take.
  bool pending(const Reader &reader) const { return written() != reader.next; }
  // A reader with nothing to take now.
  Reader readerAtHead() const { return Reader{written(), 0}; }

  // Empty, all places at 0; only while no producer runs.
  void reset() {
    written_.store(0);
    claimed_.store(0);
    for (auto &c : cells_) c.store(0, std::memory_order_relaxed);
  }

private:
  void skipOverwritten(Reader &reader, std::uint64_t w) const {
    // The ring holds the last `positions` bytes.
    if (w - reader.next > positions) {
      const std::uint64_t first = w - positions;
      reader.lost += first - reader.next;
      reader.next = first;
    }
  }

  std::array<std::atomic<std::uint8_t>, positions> cells_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> claimed_{0};
};

} // namespace vexa
