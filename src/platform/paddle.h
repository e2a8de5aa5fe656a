#pragma once
#include <memory>
#include <string>

namespace vexa {

// The paddle on a serial port's modem status lines: CTS the left contact,
// DSR the right; a contact is closed when its line is active. DTR and RTS
// of the paddle port are held on so they can feed the contacts.
class PaddleInput {
public:
  virtual ~PaddleInput() = default;
  // False when the lines cannot be read (the device went away).
  virtual bool read(bool &left, bool &right) = 0;
};

struct PaddleOpen {
  std::unique_ptr<PaddleInput> paddle; // null for none or on error
  std::string error;
};
// PADDLE value: a serial device path; empty or NONE for no paddle.
PaddleOpen openPaddle(const std::string &setting);

} // namespace vexa
