// The serial service: the receive ring under a concurrent writer, and the
// real lines (a pseudo-terminal of our own, a device that goes away and
// comes back) driven from the other end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/receive_ring.h"
#include "platform/serial_line.h"
#include "platform/wake.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;

// Polls until pred holds; false when the (generous) time is up.
bool eventually(const std::function<bool()> &pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

std::string readAll(ReceiveRing &ring, ReceiveRing::Reader &r) {
  std::string out;
  std::uint8_t buf[512];
  for (std::size_t n; (n = ring.read(r, buf, sizeof buf)) > 0;)
    out.append(reinterpret_cast<const char *>(buf), n);
  return out;
}

// Bytes arriving on fd within the time, up to want.
std::string readFd(int fd, std::size_t want) {
  std::string out;
  eventually([&] {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    return out.size() >= want;
  });
  return out;
}

void writeFd(int fd, const std::string &s) {
  ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

TEST(ReceiveRing, WrapsAfterPosition10240) {
  ReceiveRing ring;
  ReceiveRing::Reader r;
  const std::string fill(10240, 'f');
  ring.put(reinterpret_cast<const std::uint8_t *>(fill.data()), fill.size());
  EXPECT_EQ(readAll(ring, r), fill);
  EXPECT_EQ(ring.head(), 10240u);
  const std::uint8_t ab[] = {'a', 'b'};
  ring.put(ab, 2);
  // 'a' went to position 10,240, 'b' to position 0.
  EXPECT_EQ(ring.head(), 1u);
  EXPECT_EQ(ReceiveRing::positionOf(r.next), 10240u);
  EXPECT_EQ(readAll(ring, r), "ab");
  EXPECT_EQ(r.lost, 0u);
}

TEST(ReceiveRing, AReaderAWholeRingBehindIsToldWhatItLost) {
  ReceiveRing ring;
  ReceiveRing::Reader r;
  std::string bytes;
  for (int i = 0; i < 12000; ++i) bytes += static_cast<char>('a' + i % 26);
  ring.put(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  const std::string got = readAll(ring, r);
  EXPECT_EQ(r.lost, 12000u - ReceiveRing::positions);
  EXPECT_EQ(got, bytes.substr(12000 - ReceiveRing::positions));
}

TEST(ReceiveRing, ConcurrentWriterNeverGivesATornOrStaleByte) {
  // Each byte is its own count mod 251, so a reader can check every byte it
  // gets against its place; it reads slowly now and then to fall behind.
  ReceiveRing ring;
  constexpr std::uint64_t total = 3'000'000;
  std::thread writer([&] {
    std::mt19937 rnd(7);
    std::uint8_t buf[700];
    for (std::uint64_t c = 0; c < total;) {
      const std::size_t n = std::min<std::uint64_t>(1 + rnd() % sizeof buf, total - c);
      for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>((c + i) % 251);
      ring.put(buf, n);
      c += n;
    }
  });
  ReceiveRing::Reader r;
  std::uint8_t buf[3000];
  std::uint64_t seen = 0, bad = 0;
  std::mt19937 rnd(11);
  while (r.next < total) {
    const std::size_t n = ring.read(r, buf, 1 + rnd() % sizeof buf);
    for (std::size_t i = 0; i < n; ++i)
      if (buf[i] != (r.next - n + i) % 251) ++bad;
    seen += n;
    if (rnd() % 50 == 0) std::this_thread::sleep_for(1ms);
  }
  writer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(seen + r.lost, total);
}

class RealSerial : public ::testing::Test {
protected:
  RealSerialService service;
  std::string error;
};

TEST_F(RealSerial, PseudoTerminalCarriesBothWaysAndSurvivesPeers) {
  SerialOptions o;
  auto line = service.open(o, error);
  ASSERT_TRUE(line) << error;
  EXPECT_TRUE(line->pseudoTerminal());
  EXPECT_EQ(line->name().rfind("/dev/pts/", 0), 0u);
  ReceiveRing::Reader r;
  for (int peer = 0; peer < 2; ++peer) {
    const int fd = ::open(line->name().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    takeWakePosts();
    writeFd(fd, "\\GET SCORE\r\n");
    std::string got;
    ASSERT_TRUE(eventually([&] {
      got += readAll(line->ring(), r);
      return got.size() >= 12;
    }));
    // Unchanged: no CR or LF translation, no echo back to us.
    EXPECT_EQ(got, "\\GET SCORE\r\n");
    // The main thread's idle wait was woken.
    pollfd p{wakePostFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1);
    ASSERT_TRUE(line->send("SCORE 7MHz 1 1\r"));
    EXPECT_EQ(readFd(fd, 15), "SCORE 7MHz 1 1\r");
    ::close(fd);
  }
  EXPECT_TRUE(line->takeNotices().empty());
}

TEST_F(RealSerial, SendsAreDroppedWhenNobodyReads) {
  SerialOptions o;
  auto line = service.open(o, error);
  ASSERT_TRUE(line) << error;
  const std::string chunk(4096, 'x');
  bool dropped = false;
  ASSERT_TRUE(eventually([&] {
    for (int i = 0; i < 64 && !dropped; ++i) dropped = !line->send(chunk);
    return dropped;
  }));
  std::vector<SerialNotice> n;
  ASSERT_TRUE(eventually([&] {
    for (auto &x : line->takeNotices()) n.push_back(x);
    return !n.empty();
  }));
  EXPECT_EQ(n[0].kind, SerialNotice::Kind::outputDropped);
}

TEST_F(RealSerial, DeviceIsRaw8N1AtTheSpeedAndComesBackAfterItWentAway) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("vexa-serial-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string dev = dir + "/ttyTEST";
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::filesystem::create_symlink(ttyname(slave), dev);

  SerialOptions o;
  o.device = dev;
  o.baud = 9600;
  o.reopenMs = 20;
  auto line = service.open(o, error);
  ASSERT_TRUE(line) << error;
  EXPECT_FALSE(line->pseudoTerminal());
  EXPECT_EQ(line->name(), dev);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  ReceiveRing::Reader r;
  writeFd(master, "ab\r");
  std::string got;
  ASSERT_TRUE(eventually([&] {
    got += readAll(line->ring(), r);
    return got.size() >= 3;
  }));
  EXPECT_EQ(got, "ab\r");
  ASSERT_TRUE(line->send("ok\r"));
  EXPECT_EQ(readFd(master, 3), "ok\r");

  // Unplugged: the other side of the device closes.
  ::close(master);
  ::close(slave);
  std::vector<SerialNotice> notes;
  auto collect = [&](SerialNotice::Kind k) {
    return eventually([&] {
      for (auto &x : line->takeNotices()) notes.push_back(x);
      for (auto &x : notes)
        if (x.kind == k) return true;
      return false;
    });
  };
  ASSERT_TRUE(collect(SerialNotice::Kind::lost));
  EXPECT_FALSE(line->send("lost\r"));

  // Plugged in again (the same name, a new device behind it).
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::filesystem::remove(dev);
  std::filesystem::create_symlink(ttyname(slave), dev);
  ASSERT_TRUE(collect(SerialNotice::Kind::back));
  ASSERT_TRUE(line->send("back\r"));
  EXPECT_EQ(readFd(master, 5), "back\r");
  line.reset();
  ::close(master);
  ::close(slave);
  std::filesystem::remove_all(dir);
}

TEST_F(RealSerial, DevicesThatCannotBeOpenedSayWhy) {
  SerialOptions o;
  o.device = "/dev/no-such-serial-device";
  EXPECT_FALSE(service.open(o, error));
  EXPECT_EQ(error, "No such file or directory");
  o.device = "/dev/null";
  EXPECT_FALSE(service.open(o, error));
  EXPECT_EQ(error.rfind("not a serial device", 0), 0u) << error;
}

} // namespace
} // namespace vexa
