#pragma once
// The game's bundled sample data: a small, coherent data folder that start-up and the first level can
// read. Every file is made by the project's own writers:
//
//   Layer1/Common_PC.rck, Local_PC.<suffix>, Logo_PC.rck,
//     DebugRes.rck                                                 resource banks with a bitmap font
//   Layer1/Common.h, Local.h                                       the text-id headers
//   XML/WDM2/Documents/WDM2_Test.ynm, QuestsList.ynm,
//     WeaponAnimSets.ynm, MeleeCombos.ynm, NpcDescription.ynm      the game data sets (enciphered)
//   GeneralVars2.dat                                               the 157 tuning values
//   Raids/Lvl_Menu/save.gel                                        the menu level's world: a walled floor and
//                                                                  the title's stage
//   Raids/Lvl_Menu/save.zsc                                        the menu level's script program
//   Raids/Lvl_Menu/save.ynm, gamemap.bmp, raidinfos.ynm            the menu level's level file (a one-cell
//                                                                  grid, the spawn on the stage), map
//                                                                  picture and raid header
//   Raids/RaidsList.ynm, Raids/Camp/Camp/raidinfos.ynm           the raid list with the camp raid and the
//                                                                  menu raid
//   Raids/Camp/Camp/raidinfos_night.ynm, raidinfos_storm.ynm     the camp raid at 22:00 and in a wet storm
//   Raids/Camp/Camp/save.ynm, gamemap.bmp                        the camp level's file (2 x 2 ground
//                                                                  blocks, the player spawn on the first,
//                                                                  its heat maps) and its map picture
//   Raids/Camp/Camp/save.gel, save.nvm                           the camp's collision world and navigation,
//                                                                  built from its blocks' meshes
//   Raids/Camp/Camp/save.xml.lit, save.zsc                       the camp's static light at the well's id
//                                                                  and its script program, which types that
//                                                                  slot as a water source (CampWell.h)
//   Raids/Camp/Camp/save.msv                                     the camp's placed meshes: the pressure
//                                                                  plate, its hull naming the script's
//                                                                  trigger collision 0
//   ObjetCommun/Objects/Props/Plate/Plate.p3m, .cmh              the plate's mesh (CampWell.h)
//   ObjetCommun/Objects/Props/EauPuit/Compiled/EauPuit.p3m, .cmh,
//     EauPuit.mat, mocapEauPuit.big                                the well's mesh and level animation
//   ObjetCommun/Blocks/Ground/Ground.p3m, .cmh, .lod,
//     GroundLow.p3m, .cmh, .lod, PlayerSpawn.ynm,                the ground blocks (drawn floors and crates,
//     CampLight.ynm, CampFire.ynm, Ground.mat,                   collision and navigation nodes), their
//     ground_diffuse.tga, .dds                                   material and texture, the LOD files
//                                                                  placing the player spawn, a light source
//                                                                  and a fire barrel on the flat one and
//                                                                  nothing on the low one, the group
//   ObjetCommun/Objects/Props/Crate/crate.p3m, crate.cmh           a crate mesh in both formats, naming
//                                                                  its material with its folder
//   ObjetCommun/Objects/Props/Crate/crate.mat, Default.mat,
//     crate_diffuse.tga, crate_diffuse.dds                         its material files and texture (the
//                                                                  game's texture search asks for ".dds")
//   ObjetCommun/Objects/Props/Cube/Cube.p3m, Cube.cmh, Cube.mat    the cube of items without a mesh
//   ObjetCommun/Objects/Props/Cube/Outline.p3m, Outline.cmh          the gameplay surfaces' outline (no collision)
//   ObjetCommun/Objects/Props/Crate/crate.anim                     an animation of the crate's node
//   ObjetCommun/Characters/MaleWhite/Mocap.big                     the game objects' shared animation bank
//   Shaders/<name>_v.bin/.lst, <name>_p.bin/.lst                   stub shaders of the built-in programs,
//                                                                  of every shader the renderer registers
//                                                                  and of the shader names given
//   Video/Title_screen.mp4, Video/Intro.mp4                        the title and intro movies: a few
//                                                                  small pictures with a sound track
//   Video/Title_screen.ogg, Video/Intro.ogg                        their spoken tracks (Ogg Vorbis)
//   Musics/menu.ogg, Musics/Ambient_Night.ogg, Musics/ambient_01.ogg  the menu theme and the camp's night
//   Musics/action_01.ogg ... action_05.ogg, Musics/GameOver.ogg     and day themes, the fight's five tracks, the
//   Musics/Camp_Attack_Success.ogg, Camp_Attack_Failed.ogg,         game-over theme and the camp attack's
//   Musics/WarmUp_Camp_Attack.ogg                                   jingles (Ogg Vorbis)
//   Voices/<key>.ogg                                               spoken lines (Ogg Vorbis): the talker's
//                                                                  greeting, the camp quest's start, the
//                                                                  25 tutorial pages and the camp
//                                                                  attack's narrator
#include <cstdint>
#include <string>
#include <vector>

namespace SampleData
{
// Paths inside the data folder.
inline constexpr const char* kLayerFolder = "Layer1/";
inline constexpr const char* kMenuLevelFolder = "Raids/Lvl_Menu/";
inline constexpr const char* kMenuWorld = "Raids/Lvl_Menu/save";   // + ".gel"
inline constexpr const char* kMenuScript = "Raids/Lvl_Menu/save.zsc";
inline constexpr const char* kMenuLevel = "Raids/Lvl_Menu/save.xml";
inline constexpr const char* kMenuMap = "Raids/Lvl_Menu/gamemap.bmp";
inline constexpr const char* kMenuGraph = "Raids/Lvl_Menu/save.pfg";
inline constexpr const char* kMenuRaidId = "RAID_MENU";
// Where the menu level starts its first player: on the stage floor in front of the title's camera, right of
// the start screen's entries, whole in the frame.
inline constexpr float kMenuStageSpawn[3] = {720.0f, 0.0f, 500.0f};
// The stage floor under him (x min, x max, z min, z max at height 0): a floor zone of its own, seen by the
// title's camera, so that what stands on it is drawn.
inline constexpr float kMenuStage[4] = {220.0f, 1220.0f, 0.0f, 1000.0f};
inline constexpr const char* kRaidsList = "Raids/RaidsList.xml";
inline constexpr const char* kCampLevel = "Raids/Camp/Camp/save.xml";
inline constexpr const char* kCampRaidFolder = "Raids/Camp/Camp/";
inline constexpr const char* kCampRaidId = "RAID_CAMP";
// The camp raid at 22:00, and in a wet storm with the weather cycling: each put in place of the camp's
// "raidinfos.xml" by the runs that show the night and the storm (enciphered, as ".ynm").
inline constexpr const char* kCampNightRaidFile = "Raids/Camp/Camp/raidinfos_night.xml";
inline constexpr const char* kCampStormRaidFile = "Raids/Camp/Camp/raidinfos_storm.xml";
// The water class the camp's water map gives its low block, and its height from the camp's raid: between
// the low block's floor (-100) and the flat blocks' (0).
inline constexpr int32_t kCampWaterClass = 7;
inline constexpr float kCampWaterHeight = -50.0f;
// The resource the camp's raid lays on the floor (a stack of three).
inline constexpr const char* kCampWoodId = "ID_WOOD";
inline constexpr const char* kCampWoodIcon = "ICON_ITEM_WOOD"; // its icon, a texture named in "Local.h"
inline constexpr const char* kCampWorld = "Raids/Camp/Camp/save"; // + ".gel"
inline constexpr const char* kCampMap = "Raids/Camp/Camp/gamemap.bmp";
inline constexpr const char* kCampNavigation = "Raids/Camp/Camp/save.nvm";
inline constexpr const char* kBlockFolder = "ObjetCommun/Blocks/Ground/";
inline constexpr const char* kGroundBlock = "ObjetCommun/Blocks/Ground/Ground.cmh";
inline constexpr const char* kGroundLowBlock = "ObjetCommun/Blocks/Ground/GroundLow.cmh";
inline constexpr const char* kPlayerSpawnGroup = "ObjetCommun/Blocks/Ground/PlayerSpawn.xml";
// The camp's placed items on the flat block: a light source and a fire barrel.
inline constexpr const char* kCampLightGroup = "ObjetCommun/Blocks/Ground/CampLight.xml";
inline constexpr const char* kCampFireGroup = "ObjetCommun/Blocks/Ground/CampFire.xml";
inline constexpr const char* kCrateFolder = "ObjetCommun/Objects/Props/Crate/";
inline constexpr const char* kCubeFolder = "ObjetCommun/Objects/Props/Cube/";
// The question mark that the level editor shows for a random element (CRandomMesh::kPlaceholderMesh).
// The sky dome the effects load with each level (its mesh, material and gradient texture).
inline constexpr const char* kSkyFolder = "ObjetCommun/Objects/Props/Sky/";
// The blast-radius sphere that the effects load by its path in this folder.
inline constexpr const char* kBlastSphereFolder = "ObjetCommun/Objects/Props/Sphere_Decal/";
inline constexpr const char* kQuestionFolder = "Environment/Town/Assets/Question/";
// The unit collision box of the players' screen-border walls.
inline constexpr const char* kCollisionBoxFolder = "Objects/Collisions/Collision1x1/";
// The player's skinned body, its animation store, and the baseball bat of the starting kit.
inline constexpr const char* kCharacterFolder = "ObjetCommun/Characters/MaleWhite/";
inline constexpr const char* kCharacterMesh = "/ObjetCommun/Characters/MaleWhite/Character.cmh";
inline constexpr const char* kCharacterAnimation = "ObjetCommun/Characters/MaleWhite/Character.anim";
// The player's strikes after the character store's other animations: the bat's jab (the arm thrusts the bat
// out before him at the waist, then draws it back), the combo's second jab (at the chest) and
// the blow of his finishing move from the front (the bat raised overhead and brought down).
inline constexpr int32_t kJabAnim = 357;
inline constexpr int32_t kSecondJabAnim = 358;
inline constexpr int32_t kFrontFinishAnim = 359;
// The pose the equipment screen's preview holds a weapon in: the bat raised before the chest.
inline constexpr int32_t kHeldWeaponAnim = 360;
inline constexpr const char* kCharacterHairMesh = "/ObjetCommun/Characters/MaleWhite/CharacterHair.cmh";
inline constexpr const char* kBatFolder = "ObjetCommun/Objects/Weapons/BaseballBat/";
inline constexpr const char* kBatMesh = "/ObjetCommun/Objects/Weapons/BaseballBat/BaseballBat.cmh";
// The firearms' gun (the rifle and the pistol), whose fire bone "SK_Fire" stands at its muzzle.
inline constexpr const char* kGunFolder = "ObjetCommun/Objects/Weapons/Gun/";
inline constexpr const char* kGunMesh = "/ObjetCommun/Objects/Weapons/Gun/Gun.cmh";
// The torch that lies burning on the ground once laid down.
inline constexpr const char* kTorchFolder = "ObjetCommun/Objects/Weapons/Torch/";
inline constexpr const char* kTorchMesh = "/ObjetCommun/Objects/Weapons/Torch/Torch.cmh";
// The grenade's thrown charge, with the physics body it flies as; two in flight at once.
inline constexpr const char* kGrenadeFolder = "ObjetCommun/Objects/Weapons/Grenade/";
inline constexpr const char* kGrenadeMesh = "/ObjetCommun/Objects/Weapons/Grenade/Grenade.cmh";
inline constexpr float kGrenadeBodies = 2.0f;
inline constexpr const char* kFlamethrowerFolder = "ObjetCommun/Objects/Weapons/Flamethrower/";
inline constexpr const char* kFlamethrowerMesh = "/ObjetCommun/Objects/Weapons/Flamethrower/Flamethrower.cmh";
inline constexpr const char* kFlamethrowerSightMesh = "/ObjetCommun/Objects/Weapons/Flamethrower/Sight.cmh";
// The barrier mesh that every barricade loads (its pieces, footprint and physics boxes).
inline constexpr const char* kBarricadeFolder = "ObjetCommun/Objects/Obstacles/Barriere/Compiled/";
inline constexpr const char* kBarricadeMesh = "/ObjetCommun/Objects/Obstacles/Barriere/Compiled/Barriere.cmh";
inline constexpr const char* kCrateAnimation = "ObjetCommun/Objects/Props/Crate/crate.anim";
inline constexpr const char* kChestAnimation = "ObjetCommun/Objects/Props/Crate/chest.anim";
inline constexpr const char* kSharedAnimationBank = "ObjetCommun/Characters/MaleWhite/Mocap.big";
inline constexpr const char* kPlayerInfo = "ObjetCommun/Characters/MaleWhite/Info.xml";
inline constexpr const char* kShaderFolder = "Shaders/";
inline constexpr const char* kVideoFolder = "Video/";
inline constexpr const char* kTitleVideo = "Video/Title_screen.mp4";
inline constexpr const char* kIntroVideo = "Video/Intro.mp4";
inline constexpr const char* kTitleTrack = "Video/Title_screen.ogg";
inline constexpr const char* kIntroTrack = "Video/Intro.ogg";
// The music player's tracks 0 (the menu theme), 1 (the camp's night theme), 3 (its day theme), 9-13 (the fight's
// action music, one picked at random while walkers come at the player), 14 (the game-over theme) and 16-18 (the
// camp attack's jingles).
inline constexpr const char* kMusicFolder = "Musics/";
inline constexpr const char* kMusicTracks[] = {
    "Musics/menu.ogg",          "Musics/Ambient_Night.ogg",       "Musics/ambient_01.ogg",
    "Musics/action_01.ogg",     "Musics/action_02.ogg",           "Musics/action_03.ogg",
    "Musics/action_04.ogg",     "Musics/action_05.ogg",           "Musics/GameOver.ogg",
    "Musics/Camp_Attack_Success.ogg", "Musics/Camp_Attack_Failed.ogg", "Musics/WarmUp_Camp_Attack.ogg"};
inline constexpr int kMusicFrames = 20; // seconds x 10
// The spoken lines, "Voices/<key>.ogg": the camp talker's dialogues (their first texts' names), the 25
// tutorial pages (the tutorial screen's voice keys), and the camp attack's narrator, each of its eight lines in three takes (a digit 1-3 ends its key).
inline constexpr const char* kVoiceFolder = "Voices/";
inline constexpr const char* kNarratorVoicePrefix = "TEXT_WDM2_CAMP_ATTACK_BARSK_";
inline constexpr const char* kNarratorLines[] = {"START_0",
                                                 "FIRST_QUARTER_0",
                                                 "LAST_QUARTER_0",
                                                 "END_VICTORY_GOOD_STATE_0",
                                                 "END_VICTORY_MEDIUM_STATE_0",
                                                 "END_VICTORY_LOW_STATE_0",
                                                 "END_DEFEAT_PV_0",
                                                 "END_DEFEAT_EMITTER_0"};
inline constexpr int kNarratorTakes = 3;
inline constexpr int kVoiceFrames = 10; // seconds x 10
inline constexpr const char* kDocumentsFolder = "XML/WDM2/Documents/";
inline constexpr const char* kTuningFile = "GeneralVars2.dat";
// The tuning file's percent at which the hunger and thirst gauges turn critical.
inline constexpr float kSampleGaugeCriticalPercent = 25.0f;

struct SOptions
{
    // The mesh sample writer (rookfield_mesh_samples); empty: the one built beside this program.
    std::string m_sMeshTool;
    // Language suffixes of the "Local_PC" files; empty: every language the game chooses from.
    std::vector<std::string> m_aLanguages;
    // Shader names with stubs (both stages) besides the built-in programs and the registered shaders.
    std::vector<std::string> m_aShaders;
};

// The suffixes of the languages the game picks from the platform's language setting.
std::vector<std::string> GameLanguages();

// The mesh sample writer built with the project (absolute path).
std::string DefaultMeshTool();

// The room the mesh tables need for a generation: the level builds load the blocks' meshes and, to take the
// spawns their navigation is reached from, each level as a run loads it.
inline constexpr int32_t kMeshTableCapacity = 256;
inline constexpr int32_t kCpuMeshTableCapacity = 64;

// Writes the whole set into sFolder (created when missing). The camp's builds load its block meshes: the
// mesh tables must be set up, with the capacities above (the asset folders and the mesh format mode are
// restored afterwards). False, with a line on the standard error stream naming the part, when any file
// cannot be written; the other parts are still written.
bool Write(const std::string& sFolder, const SOptions& options);

struct SShaderStub
{
    std::string m_sName;
    bool m_bVertex = true;
    bool operator<(const SShaderStub& o) const { return m_sName != o.m_sName ? m_sName < o.m_sName : m_bVertex < o.m_bVertex; }
    bool operator==(const SShaderStub& o) const { return m_sName == o.m_sName && m_bVertex == o.m_bVertex; }
};

// The stub shaders of the set, sorted by name then stage, each once: both stages of the built-in programs
// and of the extra names, and the stage of each shader registered with the renderer's shader registry
// (the registrations this program links: the renderer's whole library).
std::vector<SShaderStub> ShaderStubs(const std::vector<std::string>& extra = {});
// A shader name is a file name stem: 1 to 64 letters, digits or underscores.
bool IsShaderName(const std::string& sName);
} // namespace SampleData
