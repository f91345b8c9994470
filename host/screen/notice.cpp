#include "host/screen/notice.h"

#include <algorithm>

namespace host::screen {

std::vector<NoticeLine> noticeLines(CellSize needs, CellSize has, CellSize shown, std::string_view plea) {
    std::vector<NoticeLine> lines;
    if (shown.rows <= 0) return lines;
    // With a single row, the sizes matter more than the plea.
    const std::string sizes = "needs " + std::to_string(needs.cols) + "x" + std::to_string(needs.rows) +
                              ", has " + std::to_string(std::max(has.cols, 0)) + "x" +
                              std::to_string(std::max(has.rows, 0));
    const std::string_view all[] = {plea, sizes};
    const int count = shown.rows >= 2 ? 2 : 1;
    const int first = (shown.rows - count) / 2;
    const int cols = std::max(shown.cols, 0);
    for (int i = 0; i < count; ++i) {
        const std::string_view text = all[i + 2 - count];
        const int n = std::min(static_cast<int>(text.size()), cols);
        lines.push_back(NoticeLine{first + i, (cols - n) / 2, std::string(text.substr(0, static_cast<std::size_t>(n)))});
    }
    return lines;
}

}  // namespace host::screen
