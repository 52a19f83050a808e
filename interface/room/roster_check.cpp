/*
 * Walks each list once and stops at the first mismatch, so empty lists fit.
 */
#include "roster_check.h"

namespace lanternby::room {

bool rosterFits(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& hiddenSeats,
                const std::set<std::string>& seatIds) {
  std::set<std::string> ids, seats;
  for (const presence::Occupant& occupant : occupants) {
    if (!seatIds.count(occupant.seatId)) return false;
    // insert reports false for a value already held, which catches the duplicate.
    if (!ids.insert(occupant.id).second || !seats.insert(occupant.seatId).second) return false;
  }
  // Repeated or occupied hidden seats still pass.
  for (const std::string& seat : hiddenSeats)
    if (!seatIds.count(seat)) return false;
  return true;
}

}  // namespace lanternby::room
