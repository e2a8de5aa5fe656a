#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_line.h"

namespace vexa {

// The serial line for tests: what the program sends is recorded, what the
// other end sends is injected by the test, and the device can be pulled
// out and put back.
class HeadlessSerialService;

class HeadlessSerialLine : public SerialLine {
public:
  HeadlessSerialLine(SerialOptions options, HeadlessSerialService *service)
      : options_(std::move(options)), service_(service) {}
  ~HeadlessSerialLine() override;

  // The other end sends these bytes (they land in the ring at once).
  void inject(std::string_view bytes);
  // Everything the program sent, in order; cleared by takeSent.
  const std::string &sent() const { return sent_; }
  std::string takeSent();

  // The device goes away (with reason) or comes back.
  void unplug(const std::string &reason);
  void plugBack();
  // The other end stops (or starts again) taking bytes: sends then fill
  // the queue until it is full.
  bool otherEndReading = true;

  const SerialOptions &options() const { return options_; }

  bool send(std::string_view bytes) override;
  std::string name() const override;
  bool pseudoTerminal() const override { return options_.device.empty(); }
  std::vector<SerialNotice> takeNotices() override;

private:
  SerialOptions options_;
  HeadlessSerialService *service_;
  std::string sent_;
  std::size_t queued_ = 0; // bytes held while the other end does not read
  bool gone_ = false;
  bool dropNoticed_ = false;
  std::vector<SerialNotice> notices_;
};

class HeadlessSerialService : public SerialService {
public:
  // When not empty, open fails with this reason.
  std::string failWith;
  // The line opened last (owned by whoever opened it); null before it
  // is opened and after it is closed.
  HeadlessSerialLine *line = nullptr;
  int opens = 0;
  // Everything sent over all lines this service opened, kept after they
  // close.
  std::string allSent;

  std::unique_ptr<SerialLine> open(const SerialOptions &options, std::string &error) override;
};

// The name a headless pseudo-terminal reports.
inline constexpr const char *headlessPtyName = "/dev/pts/headless";

} // namespace vexa
