#include "plot/trace_path.h"

#include <algorithm>
#include <cmath>

#include "plot/svg_text.h"

namespace zelhost {

namespace {

// Long runs keep, per pixel column, the first, lowest, highest and last point, which looks
// the same.
void ThinRun(const std::vector<TracePoint>& run, size_t thinAbove, std::vector<TracePoint>& kept) {
    kept.clear();
    if (run.size() <= thinAbove) {
        kept = run;
        return;
    }
    size_t i = 0;
    while (i < run.size()) {
        const double column = std::floor(run[i].x);
        size_t end = i;
        size_t lowest = i;
        size_t highest = i;
        while (end + 1 < run.size() && std::floor(run[end + 1].x) == column) {
            ++end;
            if (run[end].y > run[lowest].y) lowest = end;
            if (run[end].y < run[highest].y) highest = end;
        }
        size_t picks[] = {i, std::min(lowest, highest), std::max(lowest, highest), end};
        for (size_t k = 0; k < 4; ++k) {
            if (k == 0 || picks[k] != picks[k - 1]) kept.push_back(run[picks[k]]);
        }
        i = end + 1;
    }
}

}  // namespace

// A run of OK rows into the path (steps for a bit), or a dot when it has no neighbour to draw
// a line to.
void TraceBuilder::Flush() {
    if (run_.size() == 1) {
        dots += "<circle cx=\"" + SvgNumber(run_[0].x) + "\" cy=\"" + SvgNumber(run_[0].y) +
                "\" r=\"2.2\" fill=\"" + color_ + "\"/>\n";
    } else if (!run_.empty()) {
        ThinRun(run_, thinAbove_, kept_);
        path += "M" + SvgNumber(kept_[0].x) + " " + SvgNumber(kept_[0].y);
        for (size_t i = 1; i < kept_.size(); ++i) {
            if (steps_) {
                path += "H" + SvgNumber(kept_[i].x) + "V" + SvgNumber(kept_[i].y);
            } else {
                path += "L" + SvgNumber(kept_[i].x) + " " + SvgNumber(kept_[i].y);
            }
        }
    }
    run_.clear();
}

}  // namespace zelhost
