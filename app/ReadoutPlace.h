#pragma once
// Where the hover readout's tool tip stands: off the lane it reads, and over as few other
// lanes as it can, so the traces it speaks of stay in sight. Plain numbers, no Qt.
#include <vector>

struct TLaneSpan {
  int Top = 0, Bottom = 0;  // inclusive rows
};

// The top row of a tip `tipHeight` rows high for the pointer over lanes[pointerLane]: just
// below that lane, just above it, or at either end of the area [areaTop, areaBottom], the
// one that overlaps the fewest lanes and never the pointer's own; the nearest to the lane
// wins a tie. Where none keeps the lane clear (a tip taller than the room), below it.
int ReadoutTipTop(const std::vector<TLaneSpan>& lanes, int pointerLane, int tipHeight, int areaTop,
                  int areaBottom);
