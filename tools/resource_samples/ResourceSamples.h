#pragma once
// Writes the sample resource files into <data folder>/Layer1 (see main.cpp for the list). Each file
// written is printed on the standard output; false when one cannot be written or a suffix is malformed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One "Local_PC" file per language suffix (".eng" when none is given): interface textures 0-31, the menus'
// textures at their ids (kSampleMenuTextures), the menu atlas painted from the menus' sprite table and the
// effect sounds (EffectSounds.h).
bool WriteResourceSamples(const std::string& sDataFolder, const std::vector<std::string>& suffixes);
// A language suffix is a dot and three characters: ".eng".
bool IsLanguageSuffix(const std::string& s);

// The menus' textures of the language banks besides the atlas, each a plain colour: the controls pictures
// (0x10001, 0x103BA) and the framed panels' inner and outer fills (0x1042F, 0x10430). The inner fill is a
// pale, opaque parchment: the pop-ups' questions and the other black texts stand on it, and so do the skill
// rows' grey (0x808080) names, which stay readable only on a fill this light (over three times the grey's
// luminance) even where a row, drawn at nine tenths, lies over the skills screen's dark panel; the outer fill
// lets a quarter of the scene through: the screens' 3D previews of a character stand behind it.
struct SSampleTexture
{
    uint32_t nId;
    int16_t nWidth, nHeight;
    uint32_t nTexel; // 0xAARRGGBB as the raw textures hold it
};
inline constexpr SSampleTexture kSampleMenuTextures[] = {
    {0x10001u, 64, 36, 0xFF503C28u},
    {0x103BAu, 64, 36, 0xFF28503Cu},
    {0x1042Fu, 32, 32, 0xFFFCFAF0u},
    {0x10430u, 32, 32, 0xC03A4A5Au},
    // The character slot icons, the lit and dim slot panels, the HUD's portraits (split, up and down, the
    // single layout's down portrait, and the down overlay; the single layout's own is painted, below).
    {0x10390u, 32, 32, 0xFFB03020u},
    {0x103E2u, 32, 32, 0xFF4080C0u},
    {0x103E3u, 32, 32, 0xFF40C080u},
    {0x103E4u, 32, 32, 0xFFC08040u},
    {0x103E5u, 32, 32, 0xFFC040A0u},
    {0x103F1u, 32, 32, 0xFFB03020u},
    {0x103F2u, 32, 32, 0x80FF2020u},
    {0x103F3u, 32, 32, 0x80FF2020u},
    {0x10433u, 32, 32, 0xF0403020u},
    // The slot choice's delete buttons: a red square.
    {0x103D8u, 32, 32, 0xFFB02828u},
    // The games list's sort arrows (up, down) beside its headings: bright squares.
    {0x103C9u, 32, 32, 0xFFF0F0F0u},
    {0x103CAu, 32, 32, 0xFFF0F0F0u},
    {0x10434u, 32, 32, 0xF0E0C070u},
    // The game-over screen's Elite quest icon.
    {0x103E7u, 96, 96, 0xFFC8A040u},
    // The filter tabs' default picture and the crafting screen's craft button.
    {0x1043Fu, 64, 64, 0xFF7A6A48u},
    {0x10499u, 128, 128, 0xFF48A050u},
    // The crafting screen's count icons, drawn at their own size before each slot's counts: the items the
    // player holds (light blue) and those in the camp's chests (light brown), light enough for the black
    // chest count that starts over the icon. 40 units wide: the chest line stands 0.45 x 40 = 18 units below
    // the first, and the own count (ending 50 units right of the slot) stays clear of the icon.
    {0x103F6u, 40, 18, 0xFF80A8E8u},
    {0x103F7u, 40, 18, 0xFFC89868u},
};
// The credits' (and the early-access notice's) background 0x104D1, drawn at (0, 0) at scale 1.51: 1272 x 716
// texels cover the whole 1920 x 1080 interface, so the black lines over it read. A parchment, lighter in the
// middle, stored block-compressed (one colour a 4 x 4 block) to keep the language banks small.
inline constexpr uint32_t kSampleCreditsTexture = 0x104D1u;
inline constexpr int16_t kSampleCreditsWidth = 1272, kSampleCreditsHeight = 716;
std::vector<uint32_t> MakeCreditsBackgroundBlocks();
// The title logo 0x1038F, drawn at its own size from two regions: the title in its upper part (texture
// rows to 0.39 of its height), its shadow in the lower (0.41 to 0.81). 512 x 128 texels: a gold bar with a
// row of dark blocks standing for the letters, and the same shape in dark grey below.
inline constexpr uint32_t kSampleLogoTexture = 0x1038Fu;
inline constexpr int16_t kSampleLogoWidth = 512, kSampleLogoHeight = 128;
std::vector<uint32_t> MakeLogoTexels();
// The chat polls' choice icons, whole textures of the language banks that the polls name through "Local.h":
// a figure in the icon's colour on a dark disc with a light rim.
struct SSamplePollIcon
{
    const char* pName;
    uint32_t nId;
    uint32_t nRgb;
};
inline constexpr int16_t kSamplePollIconSize = 64;
inline constexpr SSamplePollIcon kSamplePollIcons[] = {{"ICON_POLL_WALKER", 0x10435u, 0xE02818u},
                                                       {"ICON_POLL_CALM", 0x10436u, 0x40A8E8u},
                                                       {"ICON_POLL_POTION", 0x10437u, 0x40D060u}};
std::vector<uint32_t> MakePollIconTexels(uint32_t nRgb);
// The starting kit's item icons and the camp's wood's (the item lists, the equipment's slots and the tooltips
// draw them), whole textures of the language banks that the items name through "Local.h": a light square in
// the item's colour with a dark edge and a dark band across, clear around it.
inline constexpr int16_t kSampleItemIconSize = 64;
inline constexpr SSamplePollIcon kSampleItemIcons[] = {{"ICON_ITEM_BACKPACK", 0x10438u, 0x9C7440u},
                                                       {"ICON_ITEM_BASEBALL_BAT", 0x10439u, 0xD8A868u},
                                                       {"ICON_ITEM_FLASHLIGHT", 0x1043Au, 0xF0D848u},
                                                       {"ICON_ITEM_WOOD", 0x1043Du, 0xE09048u},
                                                       // The repair materials' icons of the fixed material
                                                       // table (wood, iron).
                                                       {"ICON_MATERIAL_WOOD", 0x1010Bu, 0xB07838u},
                                                       {"ICON_MATERIAL_IRON", 0x1010Cu, 0x98A0B0u}};
// The level map's icons of the camp's workshop and of its talker, whole textures of the language banks that
// the building and the NPC description name through "Local.h", and the sprite of a building the map shows
// under construction: drawn as the polls' icons.
inline constexpr SSamplePollIcon kSampleMapIcons[] = {{"ICON_MAP_WORKSHOP", 0x1043Bu, 0x30C8E8u},
                                                      {"ICON_MAP_TALKER", 0x1043Cu, 0xE848D8u},
                                                      {"ICON_MAP_UNDER_CONSTRUCTION", 0x1042Du, 0xF09020u}};
// The quest selection's status icons beside its rows (the Elite one not done is the game-over screen's
// 0x103E7): a quest to take, one done, one locked, their Elite forms and a film.
inline constexpr SSampleTexture kSampleQuestStatusIcons[] = {
    {0x104AEu, 32, 32, 0xFF50B050u}, {0x104B0u, 32, 32, 0xFF909090u}, {0x104AFu, 32, 32, 0xFFB04040u},
    {0x104ACu, 32, 32, 0xFFC8C8A0u}, {0x104ADu, 32, 32, 0xFFA04060u}, {0x103E8u, 32, 32, 0xFF4060B0u},
};
std::vector<uint32_t> MakeItemIconTexels(uint32_t nRgb);
// The HUD's portrait of the single layout (0x103EE, 96 x 96): the player's head over his blue shirt's
// shoulders, on the warm yellow of the HUD's panels inside a dark rim.
inline constexpr uint32_t kSamplePortraitTexture = 0x103EEu;
inline constexpr int16_t kSamplePortraitSize = 96;
std::vector<uint32_t> MakePortraitTexels();
// The menu atlas's texels (kAtlasSize squared, row by row): each sprite-table entry with a picture painted
// in its own cell, transparent elsewhere. Frame pieces are a gold edge on the side facing out of the
// panel; pointers an arrow; key caps, glows and the prompt bar filled shapes.
std::vector<uint32_t> MakeMenuAtlasTexels();
// The common bank's interface page (0x1010000, kInlineTagPageSize texels a side): the weight icon in the
// cells of the inline tags that name it; the rest clear.
constexpr int32_t kInlineTagPageSize = 1024;
std::vector<uint32_t> MakeInterfacePageTexels();

// The sample texts: each a text-id name of the sample headers ("Common.h" for the common bank's texts,
// "Local.h" for the language banks') and its text, which the bank holds as a data block at the name's id.
struct SSampleText
{
    const char* pName;
    const char* pText;
};
// A dialogue reads from its first text to the next "---": the greeting's run and the quest's start run stay
// together, and texts of other uses go after them. An item's tooltip and a quest's screens read the texts
// from its name on while they show something: each is followed by an empty text that ends its run. A quest's
// summary is a run of description lines, which ends at "---".
inline constexpr SSampleText kSampleCommonTexts[] = {{"TXT_FILTER_ALL", "All"},
                                                     {"TXT_FILTER_WEAPONS", "Weapons"},
                                                     {"TXT_TALK_GREETING_01_01", "Welcome to the camp."},
                                                     {"TXT_OBJECTIVE_WORKSHOP", "Build a workshop for the camp"},
                                                     {"TXT_TALK_END", "---"},
                                                     {"TXT_NPC_CAMP_TALKER", "the camp's keeper"},
                                                     {"TXT_QUEST_CAMP_TITLE", "A word with the keeper"},
                                                     {"TXT_QUEST_CAMP_START_01_01", "The walkers came in the night."},
                                                     {"TXT_QUEST_CAMP_START_2", "We held the fence, barely."},
                                                     {"TXT_QUEST_CAMP_START_3", "Come back and talk when you are ready."},
                                                     {"TXT_QUEST_CAMP_START_4", "---"},
                                                     {"TXT_QUEST_CAMP_SUMMARY", "Talk to the keeper of the camp"},
                                                     {"TXT_QUEST_CAMP_SUMMARY_END", "---"},
                                                     {"TXT_ITEM_FLASHLIGHT", "Flashlight"},
                                                     {"TXT_ITEM_FLASHLIGHT_END", ""},
                                                     {"TXT_ITEM_MEDKIT", "Medkit"},
                                                     {"TXT_ITEM_MEDKIT_END", ""},
                                                     {"TXT_HINT_WORKSHOP", "Planks build a workshop"},
                                                     {"TXT_HINT_SKILLS", "Experience buys skills"},
                                                     {"TXT_HINT_FIRST_STEP", "The first step is done"},
                                                     {"TXT_HINT_FIRST_STEP_END", ""},
                                                     {"TXT_ITEM_BASEBALL_BAT", "Baseball bat"},
                                                     {"TXT_ITEM_BASEBALL_BAT_END", ""},
                                                     {"TXT_ITEM_BACKPACK", "Backpack"},
                                                     {"TXT_ITEM_BACKPACK_END", ""},
                                                     {"TXT_ITEM_FLAMETHROWER_SIGHT", "Flamethrower sight"},
                                                     {"TXT_ITEM_FLAMETHROWER_SIGHT_END", ""},
                                                     {"TXT_RECIPE_WORKSHOP", "Workshop kit"},
                                                     {"TXT_RECIPE_WORKSHOP_END", ""},
                                                     {"TXT_RECIPE_SPIKES", "Spikes kit"},
                                                     {"TXT_RECIPE_SPIKES_END", ""},
                                                     {"TXT_RECIPE_CAMP_BANDAGE", "Bandage"},
                                                     {"TXT_RECIPE_CAMP_BANDAGE_END", ""},
                                                     {"TXT_RECIPE_CHEST", "Chest kit"},
                                                     {"TXT_RECIPE_CHEST_END", ""},
                                                     {"TXT_SKILL_RIFLE_EXPERT", "Rifle expert"},
                                                     {"TXT_SKILL_RIFLE_EXPERT_END", ""},
                                                     {"TXT_SKILL_RIFLE_MASTER", "Rifle master"},
                                                     {"TXT_SKILL_RIFLE_MASTER_END", ""},
                                                     {"TXT_SKILL_CAMP_WALLS", "Camp walls"},
                                                     {"TXT_SKILL_CAMP_WALLS_END", ""},
                                                     {"TXT_SKILL_LOCKPICKING", "Lockpicking"},
                                                     {"TXT_SKILL_LOCKPICKING_END", ""},
                                                     {"TXT_POLL_WALKERS", "Send a walker?"},
                                                     {"TXT_POLL_POTION", "Give a potion?"},
                                                     {"TXT_QUEST_BUNKER_TITLE", "The bunker"},
                                                     {"TXT_QUEST_BUNKER_TITLE_END", ""},
                                                     {"TXT_QUEST_CAMP_ATTACK_TITLE", "Hold the camp"},
                                                     {"TXT_QUEST_CAMP_ATTACK_TITLE_END", ""},
                                                     {"TXT_ITEM_RIFLE", "Rifle"},
                                                     {"TXT_ITEM_RIFLE_END", ""},
                                                     {"TXT_ITEM_BULLETS", "Rifle bullets"},
                                                     {"TXT_ITEM_BULLETS_END", ""},
                                                     {"TXT_ITEM_SCOPE", "Scope"},
                                                     {"TXT_ITEM_SCOPE_END", ""},
                                                     {"TXT_ITEM_JACKET", "Jacket"},
                                                     {"TXT_ITEM_JACKET_END", ""},
                                                     {"TXT_ITEM_POTION", "Potion"},
                                                     {"TXT_ITEM_POTION_END", ""},
                                                     {"TXT_ITEM_STEW", "Stew"},
                                                     {"TXT_ITEM_STEW_END", ""},
                                                     {"TXT_ITEM_WATER_BOTTLE", "Water bottle"},
                                                     {"TXT_ITEM_WATER_BOTTLE_END", ""},
                                                     {"TXT_ITEM_FLASK", "Flask"},
                                                     {"TXT_ITEM_FLASK_END", ""},
                                                     {"TXT_ITEM_HAMMER", "Hammer"},
                                                     {"TXT_ITEM_HAMMER_END", ""},
                                                     {"TXT_ITEM_TORCH", "Torch"},
                                                     {"TXT_ITEM_TORCH_END", ""},
                                                     {"TXT_ITEM_BAG", "Bag"},
                                                     {"TXT_ITEM_BAG_END", ""},
                                                     {"TXT_ITEM_BREAD", "Bread"},
                                                     {"TXT_ITEM_BREAD_END", ""},
                                                     {"TXT_ITEM_BANDAGE", "Bandage"},
                                                     {"TXT_ITEM_BANDAGE_END", ""},
                                                     {"TXT_ITEM_DOG", "Dog"},
                                                     {"TXT_ITEM_DOG_END", ""},
                                                     {"TXT_ITEM_PLANK", "Plank"},
                                                     {"TXT_ITEM_PLANK_END", ""},
                                                     {"TXT_ITEM_KIT_WORKSHOP", "Workshop kit"},
                                                     {"TXT_ITEM_KIT_WORKSHOP_END", ""},
                                                     {"TXT_ITEM_KIT_SPIKES", "Spikes kit"},
                                                     {"TXT_ITEM_KIT_SPIKES_END", ""},
                                                     {"TXT_ITEM_QUEST_OBJECT_DEBUG_ITEM", "Debug item"},
                                                     {"TXT_ITEM_QUEST_OBJECT_DEBUG_ITEM_END", ""},
                                                     {"TXT_ITEM_PET_CROW", "Crow"},
                                                     {"TXT_ITEM_PET_CROW_END", ""},
                                                     {"TXT_ITEM_PISTOL", "Pistol"},
                                                     {"TXT_ITEM_PISTOL_END", ""},
                                                     {"TXT_ITEM_LONGBOW", "Longbow"},
                                                     {"TXT_ITEM_LONGBOW_END", ""},
                                                     {"TXT_ITEM_CROSSBOW", "Crossbow"},
                                                     {"TXT_ITEM_CROSSBOW_END", ""},
                                                     {"TXT_ITEM_JAVELIN", "Javelin"},
                                                     {"TXT_ITEM_JAVELIN_END", ""},
                                                     {"TXT_ITEM_GRENADE", "Grenade"},
                                                     {"TXT_ITEM_GRENADE_END", ""},
                                                     {"TXT_ITEM_LANDMINE", "Landmine"},
                                                     {"TXT_ITEM_LANDMINE_END", ""},
                                                     {"TXT_ITEM_FLAMETHROWER", "Flamethrower"},
                                                     {"TXT_ITEM_FLAMETHROWER_END", ""},
                                                     {"TXT_ITEM_MOLOTOV", "Fire bottle"},
                                                     {"TXT_ITEM_MOLOTOV_END", ""},
                                                     {"TXT_ITEM_MOLOTOV_CHARGE", "Fire bottle charge"},
                                                     {"TXT_ITEM_MOLOTOV_CHARGE_END", ""},
                                                     {"TXT_ITEM_PISTOL_ROUNDS", "Pistol rounds"},
                                                     {"TXT_ITEM_PISTOL_ROUNDS_END", ""},
                                                     {"TXT_ITEM_EXPLOSIVE_ROUNDS", "Explosive rounds"},
                                                     {"TXT_ITEM_EXPLOSIVE_ROUNDS_END", ""},
                                                     {"TXT_ITEM_ARROWS", "Arrows"},
                                                     {"TXT_ITEM_ARROWS_END", ""},
                                                     {"TXT_ITEM_BOLTS", "Crossbow bolts"},
                                                     {"TXT_ITEM_BOLTS_END", ""},
                                                     {"TXT_ITEM_JAVELIN_SHAFT", "Javelin shaft"},
                                                     {"TXT_ITEM_JAVELIN_SHAFT_END", ""},
                                                     {"TXT_ITEM_GRENADE_CHARGE", "Grenade charge"},
                                                     {"TXT_ITEM_GRENADE_CHARGE_END", ""},
                                                     {"TXT_ITEM_BAIT_CHARGE", "Bait charge"},
                                                     {"TXT_ITEM_BAIT_CHARGE_END", ""},
                                                     {"TXT_ITEM_KIT_CHEST", "Chest kit"},
                                                     {"TXT_ITEM_KIT_CHEST_END", ""},
                                                     {"TXT_ITEM_TORCH_STUB", "Torch stub"},
                                                     {"TXT_ITEM_TORCH_STUB_END", ""},
                                                     {"TXT_ITEM_WOOD", "Wood"},
                                                     {"TXT_ITEM_WOOD_END", ""},
                                                     {"TXT_ITEM_DEBUG_BULLET_BUNDLE", "Bullet bundle"},
                                                     {"TXT_ITEM_DEBUG_BULLET_BUNDLE_END", ""},
                                                     {"TXT_ITEM_SUPPLY_CRATE", "Supply crate"},
                                                     {"TXT_ITEM_SUPPLY_CRATE_END", ""},
                                                     {"TXT_NPC_WALKER", "Walker"},
                                                     {"TXT_NPC_ARMOURED_WALKER", "Armoured walker"},
                                                     {"TXT_NPC_GUNNER", "Gunner"},
                                                     {"TXT_NPC_PET_CROW", "Crow"},
                                                     {"TXT_NPC_SPITTER", "Spitter"},
                                                     {"TXT_NPC_ZOMBIE_ANIMAL_PIG", "Rotten pig"},
                                                     {"TXT_NPC_SWIMMER", "Swimmer"},
                                                     {"TXT_NPC_BOMBER", "Bomber"},
                                                     {"TXT_NPC_BRUTE", "Brute"},
                                                     {"TXT_OBJECTIVE_OPEN_CHEST", "Open the locked chest"},
                                                     {"TXT_QUEST_SHOWCASE_HERB_TITLE", "By the herb"},
                                                     {"TXT_QUEST_SHOWCASE_HERB_TITLE_END", ""},
                                                     {"TXT_QUEST_BUNKER_DUST_TITLE", "Shaking bunker"},
                                                     {"TXT_QUEST_BUNKER_DUST_TITLE_END", ""},
                                                     // The skills' step descriptions: two lines each, the
                                                     // second the text after the first.
                                                     {"TXT_SKILL_RIFLE_EXPERT_STEP_1", "Steadier aim with the rifle"},
                                                     {"TXT_SKILL_RIFLE_EXPERT_STEP_1_2", "Less sway while aiming"},
                                                     {"TXT_SKILL_RIFLE_EXPERT_STEP_2", "Practised reloading"},
                                                     {"TXT_SKILL_RIFLE_EXPERT_STEP_2_2", "The rifle reloads faster"},
                                                     {"TXT_SKILL_RIFLE_MASTER_STEP_1", "Master of the rifle"},
                                                     {"TXT_SKILL_RIFLE_MASTER_STEP_1_2", "Every shot counts more"},
                                                     {"TXT_SKILL_CAMP_WALLS_STEP_1", "Stronger camp walls"},
                                                     {"TXT_SKILL_CAMP_WALLS_STEP_1_2", "The fence holds longer"},
                                                     {"TXT_SKILL_LOCKPICKING_STEP_1", "Open simple locks"},
                                                     {"TXT_SKILL_LOCKPICKING_STEP_1_2", "Locked chests can be picked"},
                                                     // The bunker's NPCs (after the others: their ids move none).
                                                     {"TXT_NPC_ESCORT", "Escort"},
                                                     {"TXT_NPC_WATCHER", "Watcher"}};
inline constexpr SSampleText kSampleLocalTexts[] = {{"TXT_LOCAL_TITLE", "Rookfield"}};
// The screens' texts, written into the common bank at their own text ids (bank 1, data), merged in index
// order with the tag-name blocks: the pause menu's buttons and questions, the options screen's title,
// rows and buttons, the pop-ups' buttons, the feed's arrivals and departures, the tracker's title, the error
// screen's refused save.
struct SSampleTextAt
{
    uint32_t nId;
    const char* pText;
};
inline constexpr SSampleTextAt kSampleScreenTexts[] = {
    {0x102004A, "Objectives"}, {0x10200BB, "Quit game"}, {0x10200CE, "Controls"},
    {0x10200CF, "Return to camp"}, {0x10200D2, "Options"}, {0x10200D3, "Sound volume"},
    {0x10200D4, "Music volume"}, {0x10200D5, "Voice volume"}, {0x10200D7, "Local game"},
    {0x10200D8, "Online games"}, {0x10200D9, "Quit"}, {0x10200DA, "Continue"},
    {0x10200DB, "New game"}, {0x10200E3, "Yes"}, {0x10200E4, "No"},
    {0x1020282, "OK"}, {0x1023142, "Validate"}, {0x1023143, "Cancel"},
    {0x1023144, "Default"}, {0x1023145, "Subtitles"}, {0x1023146, "Brightness"},
    {0x1023147, "Interface size"}, {0x1023174, "Language"}, {0x1023192, "Options"},
    {0x1023196, "Delete the saved camp?"}, {0x1023199, "Discard the changes?"}, {0x10231A2, "Return to the camp?"},
    {0x10231A5, "Quit the game?"}, {0x10231A8, "Quit Rookfield?"}, {0x10231E5, "A player arrived"},
    {0x10231E6, "A player left"}, {0x10231EB, "Leave the game"}, {0x10231EC, "Leave this game; the others play on"}, {0x10231F1, "Choose your character"},
    {0x10231F2, "Slot 1"}, {0x10231F3, "Slot 2"}, {0x10231F4, "Slot 3"},
    {0x10231F5, "Slot 4"}, {0x10231F6, "Empty slot"}, {0x10231F7, " (playing)"},
    {0x10232FA, "Choose a slot to play with"}, {0x1023896, "Controls"}, {0x102389F, "Delete this character?"},
    {0x1023E55, "Stream"}, {0x1023E8D, "Combos"}, {0x1024307, "Credits"},
    {0x10245E0, "The save was refused: invalid data"}, {0x10245E5, "Pad: B to go back"}, {0x1024DE0, "Camera shake"}, {0x10259F9, "Rookfield sample data"},
    {0x10259FA, "A cooperative survival game"}, {0x10259FB, "Made with its own engine"},
    // The skills, object management and weapon modules screens.
    {0x102003D, "Weapon"},          {0x102009B, "Now:"},             {0x102009C, "Next:"},
    {0x10200C1, "Skills"},          {0x10200C3, "Inventory"},        {0x1023731, "Modules"},
    {0x1023735, "Remove"},          {0x1023739, "No one to give to"}, {0x102372D, "Use"},
    {0x1023741, "Give"},            {0x1023E96, "Points"},           {0x1024D42, "Complete"},
    // The weapon modules screen's statistics: the column titles and the rows' labels.
    {0x1020030, "Statistic"},       {0x1020031, "Without"},          {0x1020032, "With"},
    {0x1020058, "Damage a second"}, {0x1020064, "Melee damage"},     {0x1020066, "Melee stopping power"},
    {0x1020067, "Melee stamina"},   {0x102006D, "Melee penetration"}, {0x1020057, "Fire damage"},
    {0x10255B3, "Explosive damage"}, {0x102005A, "Stopping power"},  {0x102005B, "Penetration"},
    {0x1020060, "Critical damage"}, {0x102005C, "Aiming time"},      {0x1020061, "Critical stopping power"},
    {0x1020062, "Critical penetration"}, {0x1020036, "Time between shots"}, {0x1020038, "Reload time"},
    {0x1020037, "Magazine"},        {0x1020059, "Noise"},            {0x1020035, "Deployment"},
    {0x1020033, "Blast radius"},    {0x10255B6, "Arming time"},
    // The finishing move's prompt above a staggered NPC.
    {0x1023831, "Finish!"},
    // The player HUD's death lines and the join hints of the free pads.
    {0x1023248, "Back in"},
    {0x1023249, "You died: the Elite quest goes on without you"},
    {0x102007B, "Quest experience"},
    {0x102007C, "Camp death penalty"},
    {0x102007D, "Experience lost"},
    {0x10231EA, "Press start to join"},
    {0x1023254, "Press enter to join"},
    {0x102382B, "Experience points to spend:"},
    {0x102382C, "press Back to open your skills"},
    {0x102382D, "Experience points to spend:"},
    {0x102382E, "press K to open your skills"},
    // The press-start line, the early-access notice (ended by "---"), the first credit lines, the character
    // import's texts and the games list's two maintenance texts.
    {0x1024F41, "Press start"},
    {0x1025131, "Rookfield is in early access."},
    {0x1025132, "Things will change and some will break."},
    {0x1025133, "---"},
    {0x10258E6, "Rookfield"},
    {0x10258E7, "A cooperative survival game"},
    {0x10258E8, "Thank you for playing"},
    {0x1020079, "Close"},
    // The repair materials' names of the fixed material table (wood, iron).
    {0x1025818, "Wood"}, {0x1025819, "Iron"},
    // The quest briefing's and results' header bars and the objectives box's two headings.
    {0x1023F57, "Description"}, {0x1023F58, "Objectives"}, {0x1023F59, "Main objectives"},
    {0x1023F5A, "Secondary objectives"}, {0x1023F5B, "Rewards"},
    // The quest screens: the briefing's buttons, levels and experience lines, the talk objective.
    {0x102004E, "Launch"},
    {0x10200BC, "Close"},
    {0x102004C, "Back"},
    // The HUD's key over the quick-inventory strip on a pad: the button that uses the quick item.
    {0x1020045, "Left shoulder"},
    {0x10231B0, "Continue"},
    {0x102004B, "Raid level"},
    {0x10200E9, "Player level"},
    {0x10200EA, "Experience"},
    {0x10200EB, "Level factor"},
    {0x10200EC, "Total"},
    {0x10200EE, "Penalty"},
    {0x1020054, "Talk to"},
    // The quest tracker's lines: the secondary objectives' heading, the other objectives' prefixes and a
    // timed objective's time, the success line (while enemies close in, then by the input the first player
    // uses) and the two endings without success.
    {0x1020049, "Secondary objectives"},
    {0x1020050, "Kill"},
    {0x1020051, "Gather"},
    {0x1020052, "Protect"},
    {0x1022FC1, "Time left"},
    {0x1024696, "Quest complete - shake off your pursuers"},
    {0x102318E, "Quest complete - press the quest button for the results"},
    {0x102318F, "Quest complete - press the quest key for the results"},
    {0x1022FC2, "Quest failed - press the quest button to go back"},
    {0x1023190, "Quest failed - press the quest key to go back"},
    {0x1023FBE, "Quest over - press the quest button to go back"},
    {0x1023FBF, "Quest over - press the quest key to go back"},
    // The camp-attack overlay: the countdown's title, the emitter's state by its life, the result banner's
    // texts (the attack's end, then the camp lost with its emitter or with its buildings; a victory, then the
    // camp held).
    {0x10235BF, "The camp will be attacked"},
    {0x10235F0, "Emitter destroyed"},
    {0x10235F1, "Emitter about to fall"},
    {0x10235F2, "Emitter badly damaged"},
    {0x10235F3, "Emitter damaged"},
    {0x10235F4, "Emitter scratched"},
    {0x10235F5, "Emitter intact"},
    {0x10235B4, "The attack is over"},
    {0x10235B3, "The emitter has fallen"},
    {0x10235B2, "The camp has fallen"},
    {0x1024B17, "Victory"},
    {0x10235B5, "The camp held"},
    // The quest screens: the dialogue's next and skip buttons, the selection's camp level, its locked rows'
    // reasons and its Elite pop-up, the briefing's list of raids on a quest, and the objectives' time limit
    // and camp-attack lines.
    {0x1020043, "Next"},
    {0x1020044, "Skip"},
    {0x1020017, "Camp level"},
    {0x10245DF, "Needs a building"},
    {0x1024DEF, "Needs player level"},
    {0x1022FFC, "Needs camp level"},
    {0x1022FFF, "Raids under way"},
    {0x1023879, "(Time limit"},
    {0x10235C0, "Defend the camp"},
    {0x10235C1, "The camp is badly damaged"},
    {0x10235C2, "Repair it before the attack"},
    {0x10235C3, "An attack is under way"},
    {0x10235C5, "Camp buildings"},
    {0x1023218, "Level"},
    {0x1024670, "Import a character"},
    {0x1024671, "Camp characters"},
    {0x1024672, "Your characters"},
    {0x1024673, "Slot"},
    {0x1024674, "Empty slot"},
    {0x1024675, "Replace this character?"},
    {0x102468C, "Drag a camp character onto one of your slots"},
    {0x102468D, "to play it in every camp."},
    // The feed's moves into and out of the player's session and its raid invitation (pad, keyboard).
    {0x10231E7, "A player joined your game"},
    {0x10231E8, "A player left your game"},
    {0x10200B7, "Hold the join button to join the raid"},
    {0x1023191, "Hold the join key to join the raid"},
    {0x10245DB, "Maintenance: the servers are back in %d s"},
    {0x10245DC, "The servers are under maintenance"},
    // The camp's new level on the HUD feed; the category bars' tabs and the crafting and chest screens:
    // headers, prompts, labels.
    {0x102382F, "Your camp reached a new level"},
    {0x1023C82, "Information"},
    {0x1023C87, "Inventory"},
    {0x1023C8C, "Crafting"},
    {0x1023E69, "Ingredients"},
    {0x1023E6A, "Products"},
    {0x10200C4, "Craft"},
    {0x10200C2, "Crafting"},
    {0x102015F, "Chest"},
    {0x10245DD, "Chest items are not counted"},
    {0x1022FF7, "Waiting:"},
    {0x1022FF8, "First"},
    {0x1022FE5, "Camp level"},
    {0x1022FE3, "Building level"},
    {0x10200E7, "Level"},
    {0x1023815, "You may not craft here"},
    {0x1023C7B, "Found in: "},
    {0x10200DE, "the camp"},
    // The controls: the hub's rows and the controller choice's question, and the key names the game gives
    // itself (the key left of 1; the mouse's wheel and first three buttons, 0x1023159 + the mouse's code).
    {0x102324A, "Player 1"},
    {0x102324B, "Player 2"},
    {0x102324C, "Player 3"},
    {0x102324D, "Player 4"},
    {0x102324E, "Keyboard keys"},
    {0x102324F, "Keyboard"},
    {0x1023250, "Pad"},
    {0x1023251, "None"},
    {0x1023252, "Press a key or a pad button"},
    {0x1023253, "Pad layout"},
    {0x1023112, "Press a key"},
    // The keyboard bindings' 23 action captions, in row order.
    {0x1023113, "Move forward"},
    {0x1023114, "Move back"},
    {0x1023115, "Move left"},
    {0x1023116, "Move right"},
    {0x1023117, "Aim"},
    {0x1023118, "Fire / strike"},
    {0x1023119, "Sprint / climb"},
    {0x102311A, "Character screens"},
    {0x102311B, "Use"},
    {0x102311C, "Zoom"},
    {0x102311D, "Reload"},
    {0x102311E, "Next weapon"},
    {0x102311F, "Previous weapon"},
    {0x1023120, "Weapon slot 1"},
    {0x1023121, "Weapon slot 2"},
    {0x1023122, "Weapon slot 3"},
    {0x1023123, "Chat wheel"},
    {0x1023124, "Next item / turn left"},
    {0x1023125, "Previous item / turn right"},
    {0x1023126, "Use the quick item"},
    {0x1023127, "Chat"},
    {0x1023128, "Map"},
    {0x1023129, "Camp screens"},
    {0x1023148, "~"},
    {0x1023141, "Keyboard keys"},
    // The game-over screen: its title and the Elite quest's lines (the penalty lines' leads are the HUD's).
    {0x10200D6, "You died"},
    {0x1024D08, "The Elite quest is lost."},
    {0x1024D09, "The party goes back to the camp."},
    // The customisation screen: its title, the random button and the eleven rows' captions.
    {0x1023175, "Customisation"},
    {0x1023176, "Random"},
    {0x1023177, "Body"},
    {0x1023178, "Skin"},
    {0x1023179, "Head"},
    {0x102317A, "Shirt"},
    {0x102317B, "Shorts"},
    {0x102317C, "Boots"},
    {0x102317D, "Accessory"},
    {0x102317E, "Hair"},
    {0x102317F, "Hair colour"},
    {0x1023180, "Beard"},
    {0x1023181, "Beard colour"},
    // The Twitch screens: the settings' title and rows, the account line's placeholder, the poll levels,
    // the level pop-up, connect and disconnect; the account screen's title, label and browser button.
    {0x1023E56, "Stream settings"},
    {0x1023E57, "Account"},
    {0x1023E58, "No account"},
    {0x1023E5A, "Connect at start"},
    {0x1023E5C, "Never"},
    {0x1023E5D, "Rarely"},
    {0x1023E5E, "Sometimes"},
    {0x1023E5F, "Often"},
    {0x1023E60, "How often this poll comes"},
    {0x1023E62, "Connect"},
    {0x1023E63, "Disconnect"},
    {0x1023E64, "Stream account"},
    {0x1023E65, "Token"},
    {0x1023E66, "Log in with the browser"},
    {0x1023E8C, "Minutes between polls"},
    {0x1024BB7, "Poll notices"},
    // The combo list: the panels' titles, the legend, the list's heading and the close button.
    {0x1023E8E, "Weapons"},
    {0x1023E8F, "Combos"},
    {0x1023E90, "Short press"},
    {0x1023E91, "Long press"},
    {0x1023E92, "While running"},
    {0x1023E93, "Rush"},
    {0x1023E94, "Combos of the weapon"},
    {0x1023E95, "Close"},
    {0x1023161, "Wheel up"},
    {0x1023162, "Wheel down"},
    {0x1023163, "Left button"},
    {0x1023164, "Right button"},
    {0x1023165, "Middle button"},
    // The quick-chat wheel's recipients, those its lines reach.
    {0x1023780, "My group"},
    {0x1023781, "The camp"},
    {0x1023782, "Everyone"},
    // The quick-chat wheel's first category: its title and its twelve phrases, the lines the players send.
    {0x1023783, "Orders"},
    {0x1023784, "Follow me"},
    {0x1023785, "Wait for me"},
    {0x1023786, "Help!"},
    {0x1023787, "Thanks"},
    {0x1023788, "Yes"},
    {0x1023789, "No"},
    {0x102378A, "Over here"},
    {0x102378B, "Go!"},
    {0x102378C, "Regroup"},
    {0x102378D, "Watch out"},
    {0x102378E, "I need ammunition"},
    {0x102378F, "I need healing"},
    // Its other four categories, each a title and its phrases.
    {0x1023790, "Replies"},
    {0x1023791, "Okay"},
    {0x1023792, "On my way"},
    {0x1023793, "Not now"},
    {0x1023794, "Sorry"},
    {0x1023795, "Well done"},
    {0x1023796, "Good idea"},
    {0x1023797, "Bad idea"},
    {0x1023798, "I'm ready"},
    {0x1023799, "Not ready yet"},
    {0x102379A, "Wait"},
    {0x102379B, "Done"},
    {0x102379C, "Coming back"},
    {0x102379D, "Enemies"},
    {0x102379E, "Enemy spotted"},
    {0x102379F, "Enemies ahead"},
    {0x10237A0, "Enemies behind us"},
    {0x10237A1, "A big one"},
    {0x10237A2, "They're coming"},
    {0x10237A3, "Fall back"},
    {0x10237A4, "Hold the line"},
    {0x10237A5, "Take cover"},
    {0x10237A6, "Cover me"},
    {0x10237A7, "Focus on that one"},
    {0x10237A8, "All clear"},
    {0x10237A9, "Look out above"},
    {0x10237AA, "Help"},
    {0x10237AB, "I'm hurt"},
    {0x10237AC, "I'm down"},
    {0x10237AD, "Revive me"},
    {0x10237AE, "I'm lost"},
    {0x10237AF, "I'm stuck"},
    {0x10237B0, "I'm hungry"},
    {0x10237B1, "I'm thirsty"},
    {0x10237B2, "My bag is full"},
    {0x10237B7, "Camp"},
    {0x10237B8, "Back to camp"},
    {0x10237B9, "Gather wood"},
    {0x10237BA, "Gather food"},
    {0x10237BB, "Build here"},
    {0x10237BC, "Repair this"},
    {0x10237BD, "Open the chest"},
    {0x10237BE, "Craft something"},
    {0x10237BF, "Trade with me"},
    {0x10237C0, "Take this"},
    {0x10237C1, "I'll keep watch"},
    {0x10237C2, "Let's rest"},
    {0x10237C3, "Good night"},
    // The wheel's companion orders: the category's title, its two orders and the companions they reach.
    {0x1023E97, "Companions"},
    {0x1023E98, "Follow me"},
    {0x1023E99, "Stay here"},
    {0x1024201, "Nearest companion"},
    {0x1024202, "All companions"},
    // The character stats' names, in stat order.
    {0x1024C00, "Damage reduction"},
    {0x1024C01, "Defence stopping power"},
    {0x1024C02, "Hunger"},
    {0x1024C03, "Extreme hunger"},
    {0x1024C04, "Thirst"},
    {0x1024C05, "Extreme thirst"},
    {0x1024C06, "Sprint speed"},
    {0x1024C07, "Sprint duration"},
    {0x1024C08, "Stamina"},
    {0x1024C09, "Stamina recovery"},
    {0x1024C0A, "Tired effects"},
    {0x1024C0B, "Climbs when exhausted"},
    {0x1024C0C, "Combos when exhausted"},
    {0x1024C0D, "Last stand"},
    {0x1024C0E, "Last stand duration"},
    {0x1024C0F, "Last stand fire rate"},
    {0x1024C10, "Walker sense"},
    {0x1024C11, "Healing"},
    {0x1024C12, "Last chance experience"},
    {0x1024C13, "Picks locks"},
    {0x1024C14, "Lock picking speed"},
    {0x1024C15, "Loot"},
    {0x1024C16, "Damage while reviving"},
    {0x1024C17, "Reviving time"},
    {0x1024C18, "Health on revive"},
    {0x1024C19, "Experience for helping"},
    {0x1024C1A, "Melee damage at low life"},
    {0x1024C1B, "Accurate shots at low life"},
    {0x1024C1C, "Bow damage"},
    {0x1024C1D, "Crossbow damage"},
    {0x1024C1E, "Handgun damage"},
    {0x1024C1F, "Machine gun damage"},
    {0x1024C20, "Shotgun damage"},
    {0x1024C21, "Rifle damage"},
    {0x1024C22, "Explosive damage"},
    {0x1024C23, "Threat"},
    {0x1024C24, "Crafts at once"},
    {0x1024C25, "Melee weapon crafting"},
    {0x1024C26, "Bow crafting"},
    {0x1024C27, "Crossbow crafting"},
    {0x1024C28, "Handgun crafting"},
    {0x1024C29, "Machine gun crafting"},
    {0x1024C2A, "Rifle crafting"},
    {0x1024C2B, "Shotgun crafting"},
    {0x1024C2C, "Carrying limit"},
    {0x1024C2D, "Speed in water"},
};
// The tutorial pages' lines, each page's from its first text id up (at most ten, the rest of the ten left
// empty), written into the common bank with the screens' texts: one page for each of the 25 tutorials and
// the keyboard-and-mouse pages of four of them (the map, the workshop's crafting, the gun, the escort).
inline constexpr SSampleTextAt kSampleTutorialTexts[] = {
    // 0 hunger, 1 thirst
    {0x1021102, "You are getting hungry."},
    {0x1021103, "The bowl at the top left shows your hunger."},
    {0x1021104, "Eat before it empties: an empty bowl hurts."},
    {0x102110C, "You are getting thirsty."},
    {0x102110D, "The drop at the top left shows your thirst."},
    {0x102110E, "Drink at a well or from a bottle."},
    // 2 heavy pack, 3 hunger alert, 4 thirst alert, 5 overloaded
    {0x102329A, "Your pack is getting heavy."},
    {0x102329B, "Carry much more and you will slow down."},
    {0x102328F, "Your hunger gauge is nearly empty."},
    {0x1023290, "Eat something soon."},
    {0x1023284, "Your thirst gauge is nearly empty."},
    {0x1023285, "Drink something soon."},
    {0x10232A5, "You carry too much and move slowly."},
    {0x10232A6, "Drop or store something to move freely."},
    // 6 starving, 7 health
    {0x1024DE4, "You are starving and losing life."},
    {0x1024DE5, "Eat now: an empty bowl keeps hurting you."},
    {0x1021116, "You are hurt."},
    {0x1021117, "The bar at the top left shows your life."},
    {0x1021118, "Heal with a bandage or a potion."},
    // 8 crafting, 9 inventory
    {0x102113E, "What you gather makes new things."},
    {0x102113F, "Open the character screens to craft them."},
    {0x1021120, "Your inventory holds what you carry."},
    {0x1021121, "Open the character screens to see it,"},
    {0x1021122, "to equip weapons and to use items."},
    // 10 map (pad, then keyboard and mouse)
    {0x102112A, "The map shows the camp and its people."},
    {0x102112B, "Press up on the d-pad to open it."},
    {0x1023184, "The map shows the camp and its people."},
    {0x1023185, "Press the key left of 1 to open it."},
    // 11 quests
    {0x1021134, "Quests give you goals and rewards."},
    {0x1021135, "The list at the top right shows them."},
    {0x1021136, "Talk to the camp's people for more."},
    // 12 building, 13 the workshop's crafting (pad, then keyboard and mouse)
    {0x1021148, "The camp can build workshops."},
    {0x1021149, "Choose one in the camp screens, place it,"},
    {0x102114A, "then bring it the materials it needs."},
    {0x1024E31, "A workshop makes things for the camp."},
    {0x1024E32, "Stand at it and press A to choose."},
    {0x1024E26, "A workshop makes things for the camp."},
    {0x1024E27, "Stand at it and press F to choose."},
    // 14 upgrade, 15 repair, 16 skills
    {0x102115C, "Workshops can be upgraded."},
    {0x102115D, "An upgraded workshop makes better things."},
    {0x1021166, "A worn weapon is repaired at a workshop"},
    {0x1021167, "with the materials it is made of."},
    {0x1021170, "Experience earns skill points."},
    {0x1021171, "Spend them in the character screens."},
    // 17 lock, 18 pushing, 19 threat, 20 defences, 21 points
    {0x102117A, "This chest is locked."},
    {0x102117B, "Hold the use button to pick its lock."},
    {0x1021184, "Some objects can be pushed."},
    {0x1021185, "Hold the use button beside one and walk."},
    {0x102118E, "The threat gauge shows when walkers"},
    {0x102118F, "will attack the camp: noise raises it."},
    {0x1021198, "Walkers will attack the camp."},
    {0x1021199, "Build defences to hold them off."},
    {0x10211A2, "You have points to spend."},
    {0x10211A3, "Open the character screens to spend them."},
    // 22 the gun (pad, then keyboard and mouse)
    {0x10211AD, "You hold a gun."},
    {0x10211AE, "Aim with the right stick, fire with the"},
    {0x10211AF, "right trigger; press the stick to reload."},
    {0x1024E1B, "You hold a gun."},
    {0x1024E1C, "Hold the right mouse button to aim,"},
    {0x1024E1D, "click the left one to fire, R reloads."},
    // 23 elite quests, 24 escort (pad, then keyboard and mouse)
    {0x10231FD, "Elite quests are harder raids."},
    {0x10231FE, "Finish them for the best rewards."},
    {0x1023F0A, "Someone follows you."},
    {0x1023F0B, "Keep them alive and lead them home."},
    {0x102423B, "Someone follows you."},
    {0x102423C, "Keep them alive and lead them home."},
};
// The names and packed ids of the common (bank 1) or local (bank 0) sample texts, in the order above.
std::vector<std::pair<std::string, int32_t>> SampleTextIds(bool bCommon);
