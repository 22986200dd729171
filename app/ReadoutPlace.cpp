/*
 * Tries four rows for a tip, drops those that leave the area or touch the pointer's lane, and
 * keeps the best.
 */
#include "app/ReadoutPlace.h"

#include <cstdlib>
#include <limits>

int ReadoutTipTop(const std::vector<TLaneSpan>& lanes, int pointerLane, int tipHeight, int areaTop,
                  int areaBottom) {
  if (pointerLane < 0 || pointerLane >= int(lanes.size())) return areaTop;
  const TLaneSpan& own = lanes[std::size_t(pointerLane)];
  const int below = own.Bottom + 1;
  const int candidates[] = {below, own.Top - tipHeight, areaTop, areaBottom + 1 - tipHeight};
  int best = below, bestCovered = std::numeric_limits<int>::max(), bestDistance = 0;
  for (int top : candidates) {
    const int bottom = top + tipHeight - 1;
    if (top < areaTop || bottom > areaBottom) continue;
    if (top <= own.Bottom && bottom >= own.Top) continue;
    int covered = 0;
    for (const TLaneSpan& lane : lanes) covered += top <= lane.Bottom && bottom >= lane.Top;
    const int distance = top > own.Bottom ? top - own.Bottom : own.Top - bottom;
    // On a full tie the earlier candidate stays: with lanes 0-9, 10-19 and 20-29, the pointer on
    // the middle one and a tip 10 high, rows 20 and 0 both cover one lane at distance 1, and 20 is
    // returned.
    if (covered < bestCovered || (covered == bestCovered && distance < bestDistance)) {
      best = top;
      bestCovered = covered;
      bestDistance = distance;
    }
  }
  return best;
}
