// Blending two reverb records, as environment morphing steps from the old room to the new one.
#pragma once

#include "dsound/eax_properties.h"

// Whether the record lies within the EAX 3 ranges.
bool IsEaxListenerInRange(const platform::eax::tEaxListener& listener);
// The blend at ratio r from start to target into out; out is left alone when either record is
// out of range.
void InterpolateEaxListener(const platform::eax::tEaxListener& start,
                            const platform::eax::tEaxListener& target, float r,
                            platform::eax::tEaxListener& out);
