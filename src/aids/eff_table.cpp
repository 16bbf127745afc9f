// The readable names of effect opcodes.
#include "aids/eff_table.hpp"

#include <array>

#include "common/text.hpp"

namespace orvan::aids {

namespace {

// Indexed by opcode. Opcodes without a meaning of their own carry their number as
// "Unknown (%X)"; a few names occur twice, and 0x11C is written with the letter O.
constexpr std::array<const char*, effect_name_count> names = {
    "Bonus to AC",                              // 0x0
    "Attacks per 2 round bonus",                // 0x1
    "Awaken",                                   // 0x2
    "Berserk",                                  // 0x3
    "Calm",                                     // 0x4
    "Charm creature",                           // 0x5
    "Charisma bonus",                           // 0x6
    "Set item color",                           // 0x7
    "Set colorglow solid",                      // 0x8
    "Set colorglow pulse",                      // 0x9
    "Constitution bonus",                       // 0xA
    "Cure poison",                              // 0xB
    "Damage",                                   // 0xC
    "Death",                                    // 0xD
    "Defrost",                                  // 0xE
    "Dexterity bonus",                          // 0xF
    "Haste",                                    // 0x10
    "Current HP bonus",                         // 0x11
    "Max HP bonus",                             // 0x12
    "Intelligence bonus",                       // 0x13
    "Invisibility",                             // 0x14
    "Lore bonus",                               // 0x15
    "Luck bonus",                               // 0x16
    "Remove fear",                              // 0x17
    "Panic",                                    // 0x18
    "Poison",                                   // 0x19
    "Remove curse",                             // 0x1A
    "Acid resistance bonus",                    // 0x1B
    "Cold resistance bonus",                    // 0x1C
    "Electricity resistance bonus",             // 0x1D
    "Fire resistance bonus",                    // 0x1E
    "Magic damage resistance bonus",            // 0x1F
    "Raise dead",                               // 0x20
    "Save vs death bonus",                      // 0x21
    "Save vs wands bonus",                      // 0x22
    "Save vs polymorph bonus",                  // 0x23
    "Save vs breath bonus",                     // 0x24
    "Save vs spell bonus",                      // 0x25
    "Silence",                                  // 0x26
    "Sleep",                                    // 0x27
    "Slow",                                     // 0x28
    "Sparkle",                                  // 0x29
    "Bonus wizard spells",                      // 0x2A
    "Stone to flesh",                           // 0x2B
    "Strength bonus",                           // 0x2C
    "Stun",                                     // 0x2D
    "Unstun",                                   // 0x2E
    "Visible",                                  // 0x2F
    "Vocalize",                                 // 0x30
    "Wisdom bonus",                             // 0x31
    "Character color 1",                        // 0x32
    "Character color 2",                        // 0x33
    "Character color 3",                        // 0x34
    "Animation change",                         // 0x35
    "THAC0 bonus",                              // 0x36
    "Slay",                                     // 0x37
    "Reverse alignment",                        // 0x38
    "Change alignment",                         // 0x39
    "Dispel effects",                           // 0x3A
    "Stealth bonus",                            // 0x3B
    "Casting failure",                          // 0x3C
    "Unknown (3D)",                             // 0x3D
    "Bonus priest spells",                      // 0x3E
    "Infravision",                              // 0x3F
    "Remove infravision",                       // 0x40
    "Blur",                                     // 0x41
    "Translucent",                              // 0x42
    "Summon creature",                          // 0x43
    "Unsummon creature",                        // 0x44
    "Non-detection",                            // 0x45
    "Remove non-detection",                     // 0x46
    "Change sex",                               // 0x47
    "Set reaction",                             // 0x48
    "Attack damage bonus",                      // 0x49
    "Blindness",                                // 0x4A
    "Cure blindness",                           // 0x4B
    "Feeblemindedness",                         // 0x4C
    "Cure feeblemindedness",                    // 0x4D
    "Disease",                                  // 0x4E
    "Cure disease",                             // 0x4F
    "Deafness",                                 // 0x50
    "Cure deafness",                            // 0x51
    "Set AI script",                            // 0x52
    "Immunity to projectile",                   // 0x53
    "Magical fire resistance bonus",            // 0x54
    "Magical cold resistance bonus",            // 0x55
    "Slashing resistance bonus",                // 0x56
    "Crushing resistance bonus",                // 0x57
    "Piercing resistance bonus",                // 0x58
    "Missile resistance bonus",                 // 0x59
    "Lockpicking bonus",                        // 0x5A
    "Find traps bonus",                         // 0x5B
    "Pick pockets bonus",                       // 0x5C
    "Fatigue bonus",                            // 0x5D
    "Intoxification bonus",                     // 0x5E
    "Tracking bonus",                           // 0x5F
    "Change level",                             // 0x60
    "Exceptional strength bonus",               // 0x61
    "Regeneration",                             // 0x62
    "Modify duration",                          // 0x63
    "Protection from creature type",            // 0x64
    "Immunity to effect",                       // 0x65
    "Immunity to spell level",                  // 0x66
    "Change name",                              // 0x67
    "XP bonus",                                 // 0x68
    "Gold bonus",                               // 0x69
    "Break morale",                             // 0x6A
    "Change portrait",                          // 0x6B
    "Reputation",                               // 0x6C
    "Hold creature",                            // 0x6D
    "Retreat from",                             // 0x6E
    "Create item",                              // 0x6F
    "Remove item",                              // 0x70
    "Equip weapon",                             // 0x71
    "Disallow spellcasting",                    // 0x72
    "Detect alignment",                         // 0x73
    "Detect invisible",                         // 0x74
    "Clairvoyance",                             // 0x75
    "Show creatures",                           // 0x76
    "Mirror image",                             // 0x77
    "Immunity to weapons",                      // 0x78
    "Visual animation effect",                  // 0x79
    "Create inventory item",                    // 0x7A
    "Remove inventory item",                    // 0x7B
    "Teleport",                                 // 0x7C
    "Unlock",                                   // 0x7D
    "Movementrate bonus",                       // 0x7E
    "Summon monsters",                          // 0x7F
    "Confusion",                                // 0x80
    "Aid (non-cumulative)",                     // 0x81
    "Bless (non-cumulative)",                   // 0x82
    "Chant (non-cumulative)",                   // 0x83
    "Draw upon holy might (non-cumulative)",    // 0x84
    "Luck (non-cumulative)",                    // 0x85
    "Petrification",                            // 0x86
    "Polymorph",                                // 0x87
    "Force visible",                            // 0x88
    "Bad chant (non-cumulative)",               // 0x89
    "Character animation change",               // 0x8A
    "Display string",                           // 0x8B
    "Casting glow",                             // 0x8C
    "Lighting effects",                         // 0x8D
    "Display portrait icon",                    // 0x8E
    "Create item in slot",                      // 0x8F
    "Disable button",                           // 0x90
    "Disable spellcasting",                     // 0x91
    "Cast spell",                               // 0x92
    "Learn spell",                              // 0x93
    "Cast spell (scroll)",                      // 0x94
    "Identify",                                 // 0x95
    "Find traps",                               // 0x96
    "Summon hostile creature",                  // 0x97
    "Play movie",                               // 0x98
    "Sanctuary",                                // 0x99
    "Entangle overlay",                         // 0x9A
    "Minor globe overlay",                      // 0x9B
    "Protection from normal missiles overlay",  // 0x9C
    "Web effect overlay",                       // 0x9D
    "Grease effect overlay",                    // 0x9E
    "Mirror image effect",                      // 0x9F
    "Unknown (A0)",                             // 0xA0
    "Remove fear 2",                            // 0xA1
    "Remove paralysis",                         // 0xA2
    "Free action",                              // 0xA3
    "Slow poison",                              // 0xA4
    "Burning hands overlay",                    // 0xA5
    "Magic resistance bonus",                   // 0xA6
    "Missile THAC0 bonus",                      // 0xA7
    "Remove creature",                          // 0xA8
    "Remove portrait icon",                     // 0xA9
    "Play damage animation",                    // 0xAA
    "Give innate ability",                      // 0xAB
    "Remove spell",                             // 0xAC
    "Reduced damage from poison",               // 0xAD
    "Play sound",                               // 0xAE
    "Hold creature type",                       // 0xAF
    "Unknown (B0)",                             // 0xB0
    "Use EFF file",                             // 0xB1
    "THAC0 vs. type bonus",                     // 0xB2
    "Damage vs. type bonus",                    // 0xB3
    "Disallow item",                            // 0xB4
    "Unknown (B5)",                             // 0xB5
    "Unknown (B6)",                             // 0xB6
    "Unknown (B7)",                             // 0xB7
    "No collision detection",                   // 0xB8
    "Hold creature 2",                          // 0xB9
    "Increase critical hits",                   // 0xBA
    "Set local variable",                       // 0xBB
    "Increase spells cast pr. round",           // 0xBC
    "Increase casting speed factor",            // 0xBD
    "Increase attack speed factor",             // 0xBE
    "Unknown (BF)",                             // 0xBF
    "Find familiar",                            // 0xC0
    "Invisible detection by script",            // 0xC1
    "Unknown (C2)",                             // 0xC2
    "Unknown (C3)",                             // 0xC3
    "Unknown (C4)",                             // 0xC4
    "Physical mirror",                          // 0xC5
    "Unknown (C6)",                             // 0xC6
    "Reflect spells",                           // 0xC7
    "Spell turning",                            // 0xC8
    "Spell deflection",                         // 0xC9
    "Unknown (CA)",                             // 0xCA
    "Damage turning",                           // 0xCB
    "Protection from spell school",             // 0xCC
    "Spell type deflection",                    // 0xCD
    "Protection from spell",                    // 0xCE
    "Reflect specified spell",                  // 0xCF
    "Minimum HP",                               // 0xD0
    "Power word: Kill",                         // 0xD1
    "Power word: Stun",                         // 0xD2
    "Imprisonment",                             // 0xD3
    "Freedom",                                  // 0xD4
    "Maze",                                     // 0xD5
    "Select Spell",                             // 0xD6
    "Play 3D Effect",                           // 0xD7
    "Level drain",                              // 0xD8
    "Power word: Sleep",                        // 0xD9
    "Stoneskin effect",                         // 0xDA
    "Attack roll penalty",                      // 0xDB
    "True sight",                               // 0xDC
    "Remove spell protections",                 // 0xDD
    "Teleport field",                           // 0xDE
    "Random attack sequence",                   // 0xDF
    "Restoration",                              // 0xE0
    "Unknown (E1)",                             // 0xE1
    "Spell shield",                             // 0xE2
    "Unknown (E3)",                             // 0xE3
    "Unknown (E4)",                             // 0xE4
    "Unknown (E5)",                             // 0xE5
    "Remove magical protections",               // 0xE6
    "Time stop",                                // 0xE7
    "Cast spell on condition",                  // 0xE8
    "Modify proficiencies",                     // 0xE9
    "Contingency",                              // 0xEA
    "Wing buffet",                              // 0xEB
    "Project image",                            // 0xEC
    "Unknown (ED)",                             // 0xED
    "Disintegrate",                             // 0xEE
    "Farsight",                                 // 0xEF
    "Remove physical protections",              // 0xF0
    "Control creature",                         // 0xF1
    "Cure confusion",                           // 0xF2
    "Drain item charges",                       // 0xF3
    "Drain wizard spells",                      // 0xF4
    "Unknown (F5)",                             // 0xF5
    "Unknown (F6)",                             // 0xF6
    "Attack nearest creature",                  // 0xF7
    "Give item effect",                         // 0xF8
    "Use EFF file 2",                           // 0xF9
    "Maximum damage each hit",                  // 0xFA
    "Change bard song effect",                  // 0xFB
    "Set trap",                                 // 0xFC
    "Set map marker 1",                         // 0xFD
    "Set map marker 2",                         // 0xFE
    "Create item 2",                            // 0xFF
    "Unknown (100)",                            // 0x100
    "Create spell sequencer",                   // 0x101
    "Activate spell sequencer",                 // 0x102
    "Spell trap",                               // 0x103
    "Unknown (104)",                            // 0x104
    "Restore lost spell",                       // 0x105
    "Unknown (106)",                            // 0x106
    "Backstab bonus",                           // 0x107
    "Drop weapons",                             // 0x108
    "Set global variable",                      // 0x109
    "Unknown (10A)",                            // 0x10A
    "Disable display string",                   // 0x10B
    "Clear fog of war",                         // 0x10C
    "Shake window",                             // 0x10D
    "Unpause caster",                           // 0x10E
    "Remove animation",                         // 0x10F
    "Use EFF File on condition",                // 0x110
    "Zone of sweet air",                        // 0x111
    "Remove zone of sweet air",                 // 0x112
    "Hide in shadow bonus",                     // 0x113
    "Detect illusions bonus",                   // 0x114
    "Set traps bonus",                          // 0x115
    "THAC0 bonus",                              // 0x116
    "Reenable button",                          // 0x117
    "Wild magic",                               // 0x118
    "Restore normal spellcasting",              // 0x119
    "Modify script state",                      // 0x11A
    "Use EFF file 3",                           // 0x11B
    "THACO bonus",                              // 0x11C
    "Melee weapon damage bonus",                // 0x11D
    "Missile weapon damage bonus",              // 0x11E
    "Remove feet circle",                       // 0x11F
    "Fist THAC0 bonus",                         // 0x120
    "Fist damage bonus",                        // 0x121
    "Change title",                             // 0x122
    "Disable visual effect",                    // 0x123
    "Immunity to backstab",                     // 0x124
    "Unknown (125)",                            // 0x125
    "Unknown (126)",                            // 0x126
    "Play animation sequence",                  // 0x127
    "Immunity to specific animation",           // 0x128
    "Creature uninterruptable",                 // 0x129
    "Use 2DA file",                             // 0x12A
    "Unknown (12B)",                            // 0x12B
    "Unknown (12C)",                            // 0x12C
    "Die roll number",                          // 0x12D
    "Can use any item",                         // 0x12E
    "Backstab every hit",                       // 0x12F
    "Mass raise dead",                          // 0x130
    "Off-hand THACO bonus",                     // 0x131
    "Unknown (132)",                            // 0x132
    "Tracking bonus",                           // 0x133
    "Unknown (134)",                            // 0x134
    "Set local variable",                       // 0x135
    "Immune to timestop",                       // 0x136
    "Unknown (137)",                            // 0x137
    "Unknown (138)",                            // 0x138
    "Unknown (139)",                            // 0x139
    "Stoneskin protection",                     // 0x13A
    "Unknown (13B)",                            // 0x13B
    "Rest (Wish)",                              // 0x13C
    "Double number of attacks",                 // 0x13D
    "Unknown (13E)",                            // 0x13E
    "Unknown (13F)",                            // 0x13F
};

}  // namespace

std::string effect_name(std::int64_t opcode) {
  if (opcode >= 0 && opcode < effect_name_count) return names[static_cast<std::size_t>(opcode)];
  return util::format("Unknown (%x)", static_cast<unsigned>(static_cast<std::uint32_t>(opcode)));
}

}  // namespace orvan::aids
