#include "vcam/fault_schedule.h"

#include <cctype>
#include <limits>

namespace depthscope::vcam {
namespace {

// A cursor over the text; every failure names the byte offset it stopped at.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  FaultParseResult Run() {
    FaultSchedule schedule;
    for (;;) {
      SkipSpaces();
      if (AtEnd()) break;
      if (Eat(';')) continue;
      if (!Entry(&schedule)) return {std::nullopt, error_};
      SkipSpaces();
      if (AtEnd()) break;
      if (!Eat(';')) return Fail("';' between entries");
    }
    return {std::move(schedule), {}};
  }

 private:
  bool Entry(FaultSchedule* schedule) {
    StreamKind stream;
    if (EatWord("depth")) {
      stream = StreamKind::kDepth;
    } else if (EatWord("colour") || EatWord("color")) {
      stream = StreamKind::kColour;
    } else if (EatWord("ir")) {
      stream = StreamKind::kIr;
    } else {
      return Failed("a stream kind: 'depth', 'color' or 'ir'");
    }
    SkipSpaces();
    if (!Eat(':')) return Failed("':' after the stream kind");
    do {
      SkipSpaces();
      Fault fault;
      fault.stream = stream;
      if (!OneFault(&fault)) return false;
      schedule->faults.push_back(fault);
      SkipSpaces();
    } while (Eat(','));
    return true;
  }

  bool OneFault(Fault* fault) {
    if (EatWord("lost")) {
      fault->kind = FaultKind::kDeviceLost;
    } else if (EatWord("eos")) {
      fault->kind = FaultKind::kEndOfStream;
    } else if (EatWord("readfail")) {
      fault->kind = FaultKind::kReadFail;
    } else if (EatWord("error")) {
      fault->kind = FaultKind::kReadError;
    } else if (EatWord("lockfail")) {
      fault->kind = FaultKind::kLockFail;
    } else if (EatWord("nullplane")) {
      fault->kind = FaultKind::kNullPlane;
    } else {
      return Failed("a fault: lost, eos, readfail, error, lockfail or nullplane");
    }
    if (!Eat('@')) return Failed("'@' and a read number after the fault");
    if (!Number(&fault->read)) return Failed("a read number (0 to 4294967295) after '@'");
    if (fault->kind != FaultKind::kDeviceLost) return true;
    if (!Eat('+')) return Failed("'+' and a duration after lost@N (e.g. lost@30+20reads)");
    if (!Number(&fault->amount)) return Failed("a number after '+'");
    if (EatWord("reads")) {
      fault->unit = LossUnit::kReads;
    } else if (EatWord("ms")) {
      fault->unit = LossUnit::kMilliseconds;
    } else {
      return Failed("'reads' or 'ms' after the duration");
    }
    return true;
  }

  bool Number(uint32_t* out) {
    const size_t start = pos_;
    uint64_t value = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      if (value > std::numeric_limits<uint32_t>::max()) {
        pos_ = start;
        return false;
      }
      ++pos_;
    }
    *out = static_cast<uint32_t>(value);
    return pos_ > start;
  }

  // Matches `word` as a whole word, without regard to case.
  bool EatWord(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) return false;
    const size_t end = pos_ + word.size();
    if (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end]))) return false;
    pos_ = end;
    return true;
  }

  bool Eat(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  void SkipSpaces() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }

  bool Failed(std::string_view expected) {
    error_ = "expected " + std::string(expected) + " at offset " + std::to_string(pos_);
    return false;
  }

  FaultParseResult Fail(std::string_view expected) {
    Failed(expected);
    return {std::nullopt, error_};
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::vector<Fault> FaultSchedule::For(StreamKind stream) const {
  std::vector<Fault> out;
  for (const Fault& f : faults)
    if (f.stream == stream) out.push_back(f);
  return out;
}

FaultParseResult ParseFaultSchedule(std::string_view text) {
  return Parser(text).Run();
}

}  // namespace depthscope::vcam
