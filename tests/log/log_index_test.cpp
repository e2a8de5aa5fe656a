// The list's index and marks against plain walks of the list: after every
// kind of change, every lookup must give what a walk from the head gives.
#include <random>
#include <vector>

#include "log/log_fixture.h"

namespace vexa::testing {
namespace {

// The calls of a few stations, with portable forms of the same keys, so
// keys repeat across bands and buckets hold several keys.
std::string stationCall(std::mt19937 &rng, int stations) {
  const int k = static_cast<int>(rng() % static_cast<unsigned>(stations));
  std::string call = "QQ" + std::to_string(k % 10) + "A" + std::to_string(k);
  switch (rng() % 8) {
  case 0:
    return call + "/P";
  case 1:
    return call + "/" + std::to_string(k % 10);
  case 2:
    return "KH0/" + call.substr(0, 6); // a prefix: a key of its own
  default:
    return call;
  }
}

QsoRecord stationQso(std::mt19937 &rng, int stations, int n) {
  QsoRecord r = qso(n, static_cast<std::uint8_t>(1 + rng() % 6));
  setCall(r, stationCall(rng, stations));
  return r;
}

std::vector<const LogNode *> walkWithKey(const LogStore &s, const std::string &key) {
  std::vector<const LogNode *> out;
  for (const LogNode &n : s)
    if (n.dupeKey == key) out.push_back(&n);
  return out;
}

std::vector<const LogNode *> indexWithKey(const LogStore &s, const std::string &key) {
  std::vector<const LogNode *> out;
  s.forEachWithDupeKey(key, [&](const LogNode &n) {
    out.push_back(&n);
    return true;
  });
  return out;
}

// Every key of the log and a few that are not in it, through the index
// and through a walk; and positions through the marks and a walk.
void expectIndexMatchesWalk(const LogStore &s, std::mt19937 &rng, int stations) {
  std::vector<std::string> keys = {"", "QQ0ZZZZ", "KH0/QQ"};
  std::size_t i = 0;
  for (const LogNode &n : s)
    if (i++ % 23 == 0) keys.push_back(std::string(n.dupeKey.view()));
  for (int k = 0; k < 20; ++k) keys.push_back(dupeKeyOf(stationCall(rng, stations)));
  for (const std::string &key : keys) {
    const auto walked = walkWithKey(s, key);
    ASSERT_EQ(indexWithKey(s, key), walked) << "key " << key;
    const LogStore::StationSummary sum = s.stationSummary(key);
    EXPECT_EQ(sum.qsos, walked.size());
    for (int b = 0; b < bandCount; ++b) {
      const LogNode *first = nullptr;
      std::uint32_t count = 0;
      for (const LogNode *n : walked)
        if (n->record.band == b && count++ == 0) first = n;
      EXPECT_EQ(sum.earliest[b], first) << key << " band " << b;
      EXPECT_EQ(sum.perBand[b], count) << key << " band " << b;
    }
  }
  std::uint32_t pos = 0;
  for (const LogNode &n : s) {
    if (pos % 97 == 0 || pos + 1 == s.count()) {
      ASSERT_EQ(s.nodeAt(pos), &n) << pos;
    }
    ++pos;
  }
  EXPECT_EQ(pos, s.count());
  EXPECT_EQ(s.nodeAt(s.count()), nullptr);
}

TEST_F(LogStoreTest, IndexAnswersAsAWalkAfterEveryKindOfChange) {
  std::mt19937 rng(20);
  constexpr int stations = 700;
  // Loaded from a file: the index is laid out by the load.
  {
    std::string bytes;
    for (int i = 0; i < 1500; ++i) bytes += bytesOf(stationQso(rng, stations, i));
    writeFile(bin(), bytes);
  }
  store().openLogFile();
  store().loadLog();
  ASSERT_EQ(store().count(), 1500u);
  expectIndexMatchesWalk(store(), rng, stations);

  int n = 1500;
  store().flushSwitch = false; // file and list stay equal; no sync needed here
  auto commit = [&](const QsoRecord &r) {
    store().writeQso(r);
    store().appendToList(r);
  };
  for (int round = 0; round < 25; ++round) {
    // Appends, past the point where the buckets grow (2 per bucket).
    for (int i = 0; i < 90; ++i) commit(stationQso(rng, stations, n++));
    // Corrections of the call (and of other fields only), anywhere.
    for (int i = 0; i < 4; ++i) {
      const auto pos = static_cast<std::uint32_t>(rng() % store().count());
      QsoRecord r = store().nodeAt(pos)->record;
      if (i % 2 == 0) {
        setCall(r, stationCall(rng, stations));
      } else {
        r.band = static_cast<std::uint8_t>(1 + rng() % 6);
      }
      store().replaceAt(pos, r);
    }
    expectIndexMatchesWalk(store(), rng, stations);
    // Inserts in front, in between and at the end.
    store().insertBefore(0u, stationQso(rng, stations, n++));
    store().insertBefore(static_cast<std::uint32_t>(rng() % store().count()),
                         stationQso(rng, stations, n++));
    store().insertBefore(store().count(), stationQso(rng, stations, n++));
    store().rewriteLog(); // as the edit mode does after an insert
    // Deletes: the first, one in between, the last.
    if (round % 4 == 0) store().deleteAt(0);
    if (round % 4 == 1) store().deleteAt(static_cast<std::uint32_t>(rng() % store().count()));
    store().deleteAt(store().count() - 1);
    expectIndexMatchesWalk(store(), rng, stations);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(store().count(), 2048u); // the buckets grew on the way
  // A freed node is reused by the next append.
  const LogNode *last = store().tail();
  store().deleteAt(store().count() - 1);
  commit(stationQso(rng, stations, n++));
  EXPECT_EQ(store().tail(), last);
  expectIndexMatchesWalk(store(), rng, stations);
}

TEST_F(LogStoreTest, IndexEmptiesWithTheListAndCutsLongKeys) {
  openWith(3);
  store().deleteAt(0);
  store().deleteAt(0);
  store().deleteAt(0);
  EXPECT_TRUE(store().empty());
  EXPECT_EQ(indexWithKey(store(), "QQ0A0"), std::vector<const LogNode *>{});
  store().appendToList(qso(12));
  EXPECT_EQ(indexWithKey(store(), "QQ2A12"), std::vector<const LogNode *>{store().first()});
  // A key longer than a call field matches nothing, not its first ten.
  QsoRecord ten = qso(1);
  setCall(ten, "QQ1ABCDEFG");
  store().appendToList(ten);
  EXPECT_EQ(indexWithKey(store(), "QQ1ABCDEFGH").size(), 0u);
  EXPECT_EQ(indexWithKey(store(), "QQ1ABCDEFG").size(), 1u);
  store().reset();
  EXPECT_EQ(indexWithKey(store(), "QQ2A12").size(), 0u);
  EXPECT_EQ(store().nodeAt(0), nullptr);
}

} // namespace
} // namespace vexa::testing
