// A series of the trend chart as an SVG path: runs of points joined by lines (or steps), a
// dot where a point has no neighbour, long runs thinned to what a pixel column shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelhost {

struct TracePoint {
    double x;
    double y;
};

// Collects a series' runs of points as an SVG path and dots.
class TraceBuilder {
  public:
    // steps: a bit's steps instead of lines; runs longer than thinAbove points are thinned.
    TraceBuilder(const char* color, bool steps, size_t thinAbove)
        : color_(color), steps_(steps), thinAbove_(thinAbove) {}
    void Add(TracePoint point) { run_.push_back(point); }
    void Flush();

    std::string path;
    std::string dots;  // points with no neighbour to draw a line to

  private:
    const char* color_;
    bool steps_;
    size_t thinAbove_;
    std::vector<TracePoint> run_;
    std::vector<TracePoint> kept_;
};

}  // namespace zelhost
