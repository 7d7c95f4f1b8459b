// What the reading thread offers tests alone: a hook that it calls inside
// each read, once the read has begun (for the owner) and before any byte
// is read, so that a test can hold the thread there while the owner goes.
#pragma once

namespace kolv {

struct ReadAheadTesting {
  // nullptr: no hook.
  static void HoldInsideEachRead(void (*hook)());
};

}  // namespace kolv
