/*
 * Copies an activity's kind and source and drops the rest.
 */
#include "service/presence/records.h"

namespace lanternby::presence {

Activity withoutDetails(const Activity& activity) { return Activity{activity.kind, activity.source}; }

}  // namespace lanternby::presence
