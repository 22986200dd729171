#pragma once
// Where the capture view's samples and lanes lie, from the layout the renderer's last pass
// made: sample j starts at x = Lane.Left + 2 + (j - ScrollPos) * PixelsPerSample.
// Everything here reads the model only, so it holds for the picture on screen.
class TAnalyser;

// x of the start of sample `index` (the column an edge into it is drawn in).
int SampleX(const TAnalyser& view, int index);
// The sample whose run holds column x; -1 left of the traces or before any layout. It may lie
// past the capture's last sample: the caller checks.
int SampleAtX(const TAnalyser& view, int x);
// The channel (1..N) whose lane, outline and the band under it included, holds the point; 0 for
// none.
int ChannelAtPoint(const TAnalyser& view, int x, int y);
// Whether column x lies inside the lanes' outlines, right of where the traces start.
bool InTraceArea(const TAnalyser& view, int x);
