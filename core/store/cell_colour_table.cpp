/*
 * Keeps the non-default colours of cells in a vector ordered by first set, with a hash index from
 * the packed row and column to each entry's position. Removals only mark an entry gone, and the
 * vector is compacted once marked entries outnumber live ones; renumberRows rebuilds vector and
 * index together. The observer hears of each set that changes a cell's painted colours.
 */
#include "core/store/cell_colour_table.h"

namespace korvan {

CellColourTable::CellColourTable(CellColours defaults) : defaultColours(defaults) {}

std::uint64_t CellColourTable::key(int row, int column) {
    // Row and column pass through uint32 first, so a negative column does not sign-extend into the
    // row's half: row 2, column 3 gives 0x0000000200000003.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) |
           static_cast<std::uint32_t>(column);
}

void CellColourTable::setCellColour(int row, int column, Colour text, Colour background) {
    CellColours wanted{text, background};
    // Taken before the change so that the observer fires only on a real difference; setting the
    // defaults on a cell without an entry calls nothing.
    CellColours before = lookup(row, column);
    auto it = index.find(key(row, column));
    if (wanted == defaultColours) {
        if (it != index.end()) {
            // A whole fleet may go back to black at once (a sweep after an
            // outage): the entry is only marked, and the table closes its
            // gaps once they are half of it, so that a removal costs
            // constant time on average however many entries there are.
            gone[it->second] = true;
            ++goneCount;
            index.erase(it);
            // With 10 entries in ordered, the sixth removal makes 12 > 10 and compacts.
            if (goneCount * 2 > ordered.size()) compact();
        }
    } else if (it != index.end()) {
        ordered[it->second].colours = wanted;
    } else {
        index.emplace(key(row, column), ordered.size());
        ordered.push_back({row, column, wanted});
        gone.push_back(false);
    }
    if (before != wanted && changed) changed(row, column);
}

void CellColourTable::compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (gone[i]) continue;
        ordered[kept] = ordered[i];
        // Surviving entries shift toward the front, so their index positions are rewritten.
        index[key(ordered[kept].row, ordered[kept].column)] = kept;
        ++kept;
    }
    ordered.resize(kept);
    gone.assign(kept, false);
    goneCount = 0;
}

void CellColourTable::renumberRows(const RowRenumbering& renumbering) {
    std::vector<CellColourEntry> kept;
    kept.reserve(index.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (gone[i]) continue;
        auto row = renumbering.newRow(ordered[i].row);
        // A row that went has no new number, so its entry is dropped.
        if (!row) continue;
        kept.push_back(ordered[i]);
        kept.back().row = *row;
    }
    ordered = std::move(kept);
    gone.assign(ordered.size(), false);
    goneCount = 0;
    index.clear();
    for (std::size_t i = 0; i < ordered.size(); ++i)
        index[key(ordered[i].row, ordered[i].column)] = i;
}

std::vector<CellColourEntry> CellColourTable::entries() const {
    std::vector<CellColourEntry> live;
    live.reserve(index.size());
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (!gone[i]) live.push_back(ordered[i]);
    return live;
}

CellColours CellColourTable::lookup(int row, int column) const {
    auto it = index.find(key(row, column));
    return it == index.end() ? defaultColours : ordered[it->second].colours;
}

std::optional<CellColours> CellColourTable::find(int row, int column) const {
    auto it = index.find(key(row, column));
    if (it == index.end()) return std::nullopt;
    return ordered[it->second].colours;
}

}  // namespace korvan
