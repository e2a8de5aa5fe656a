#include "platform/serial_headless.h"

namespace vexa {

HeadlessSerialLine::~HeadlessSerialLine() {
  if (service_ != nullptr && service_->line == this) service_->line = nullptr;
}

void HeadlessSerialLine::inject(std::string_view bytes) {
  ring_.put(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::string HeadlessSerialLine::takeSent() {
  std::string s;
  s.swap(sent_);
  return s;
}

void HeadlessSerialLine::unplug(const std::string &reason) {
  if (gone_) return;
  gone_ = true;
  queued_ = 0;
  notices_.push_back({SerialNotice::Kind::lost, reason});
}

void HeadlessSerialLine::plugBack() {
  if (!gone_) return;
  gone_ = false;
  notices_.push_back({SerialNotice::Kind::back, {}});
}

bool HeadlessSerialLine::send(std::string_view bytes) {
  if (gone_) return false;
  if (!otherEndReading) {
    if (queued_ + bytes.size() > serialSendQueueMax) {
      if (!dropNoticed_) {
        dropNoticed_ = true;
        notices_.push_back({SerialNotice::Kind::outputDropped, "the other end takes nothing"});
      }
      return false;
    }
    queued_ += bytes.size();
    return true;
  }
  sent_.append(bytes);
  if (service_ != nullptr) service_->allSent.append(bytes);
  return true;
}

std::string HeadlessSerialLine::name() const {
  return options_.device.empty() ? std::string(headlessPtyName) : options_.device;
}

std::vector<SerialNotice> HeadlessSerialLine::takeNotices() {
  std::vector<SerialNotice> out;
  out.swap(notices_);
  return out;
}

std::unique_ptr<SerialLine> HeadlessSerialService::open(const SerialOptions &options,
                                                        std::string &error) {
  ++opens;
  if (!failWith.empty()) {
    error = failWith;
    return nullptr;
  }
  auto l = std::make_unique<HeadlessSerialLine>(options, this);
  line = l.get();
  return l;
}

} // namespace vexa
