// The type-ahead ring: Head is the oldest key, the keys follow it round the array.
#include "console/typeahead.h"

TypeAheadResult TypeAheadAdd(TypeAhead& t, uint16_t key, int64_t nowMs) {
  if (t.Count == TypeAheadKeys) {
    bool quiet = nowMs - t.LastDropMs >= TypeAheadBurstGapMs;
    // Each drop restarts the gap, so a burst may last longer than it: drops at 1000, 1200 and 1400
    // ms beep only at 1000.
    t.LastDropMs = nowMs;
    return quiet ? TypeAheadResult::DroppedBeep : TypeAheadResult::Dropped;
  }
  // The free slot after the newest key, wrapping round: Head 13 with Count 4 gives 17 % 15 = slot
  // 2.
  t.Keys[(t.Head + t.Count) % TypeAheadKeys] = key;
  t.Count++;
  return TypeAheadResult::Kept;
}

bool TypeAheadTake(TypeAhead& t, uint16_t& key) {
  if (t.Count == 0) return false;
  key = t.Keys[t.Head];
  t.Head = (t.Head + 1) % TypeAheadKeys;
  t.Count--;
  return true;
}

bool TypeAheadEmpty(const TypeAhead& t) { return t.Count == 0; }

void TypeAheadFlush(TypeAhead& t) {
  t.Head = 0;
  t.Count = 0;
}

bool TypeAheadPeek(const TypeAhead& t, uint16_t& key) {
  if (t.Count == 0) return false;
  key = t.Keys[t.Head];
  return true;
}
