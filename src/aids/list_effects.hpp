// The effect listing: the effects of item, spell and effect resources, one line each, on
// the text-output channel.
#pragma once

#include <string>
#include <vector>

#include "game/load.hpp"
#include "platform/platform.hpp"

namespace orvan::aids {

// Lists the effects of the resource named `resource` (NAME.EXT, any letter case): loads it
// through the game's resource lookup (search path and override first), writes
// "[resource] has effects:" as typed, then one line per effect. An EFF extension is read
// as an EFF V2.0 file, anything else as an item or spell. A missing resource or a bad EFF
// signature fails.
void list_effects(const std::string& resource, load::game& g, platform::out_file& out);

// Lists every resource of the effect-listing queue in queue order. The first failure
// stops the listing and propagates.
void list_effect_queue(load::game& g, const std::vector<std::string>& queue,
                       platform::out_file& out);

}  // namespace orvan::aids
