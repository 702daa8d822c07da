// The type-ahead buffer of the terminal backend: a ring of 15 keys, as the PC's keyboard buffer
// held. A key that comes while it is full is dropped; the first key dropped after a quiet spell asks
// for the one warning beep of the burst. A plain value owned by its backend; nothing is allocated.
// Never use a key from TypeAheadTake without looking at its result.
#pragma once
#include <cstdint>

constexpr int TypeAheadKeys = 15;
// Keys dropped less than this apart belong to one burst (a paste, a key held down): one beep.
constexpr int64_t TypeAheadBurstGapMs = 250;

struct TypeAhead {
  uint16_t Keys[TypeAheadKeys] = {};
  int Head = 0;   // index of the oldest key
  int Count = 0;  // keys waiting, 0 to TypeAheadKeys
  int64_t LastDropMs = INT64_MIN / 2;  // when a key was last dropped (the caller's clock)
};

enum class TypeAheadResult { Kept, Dropped, DroppedBeep };
// Adds key after the keys waiting. A full buffer drops it: DroppedBeep when no key was dropped in
// the TypeAheadBurstGapMs before nowMs (the caller beeps), else Dropped.
TypeAheadResult TypeAheadAdd(TypeAhead& t, uint16_t key, int64_t nowMs);
// The oldest key, which leaves the buffer; false (key unchanged) when none is waiting.
bool TypeAheadTake(TypeAhead& t, uint16_t& key);
// The oldest key, which stays; false (key unchanged) when none is waiting.
bool TypeAheadPeek(const TypeAhead& t, uint16_t& key);
bool TypeAheadEmpty(const TypeAhead& t);
// Forgets every key waiting (Ctrl-Break does, so that it always gets in).
void TypeAheadFlush(TypeAhead& t);
