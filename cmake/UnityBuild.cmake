# ROOKFIELD_UNITY: compile the sources of each library, test binary, tool and benchmark in batches, several
# .cpp files included into one translation unit, so the standard headers, GoogleTest and the engine's own
# headers are parsed once per batch instead of once per file. CI builds this way; a build by hand keeps
# one translation unit per file (the default), where a missing include still shows.
#
# In a batch the files share one scope: a name a file keeps to itself (in an unnamed namespace or
# `static` at file scope) must not be defined by another file of the same target. Two such definitions
# meet as a compile error ("redefinition of ...") in the batch that holds both files, never as a silent
# clash. A file whose names cannot be made unique is listed below and compiled alone.
option(ROOKFIELD_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(ROOKFIELD_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per batch of a unity build")

if(ROOKFIELD_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ROOKFIELD_UNITY_BATCH_SIZE})
  # The compiler sees each batched source as an included file, where a class deriving from a type of
  # an unnamed namespace (a test fixture) would be a fault of a header; in a source file it is not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# Files compiled alone in a unity build: each defines a file-local name that another file of its target
# defines too (paths from the source root).
set(ROOKFIELD_UNITY_ALONE
  app/startup/GameMain.cpp
  bench/entities/EntityUpdateBench.cpp
  bench/render/RenderBench.cpp
  engine/foundation/text/ZorvFontDraw.cpp
  engine/media/physics/PhysicsMeshDataBuild.cpp
  engine/media/script/ScriptMachine.cpp
  engine/media/script/ScriptStateImage.cpp
  engine/media/script/ScriptTriggers.cpp
  engine/render/EngineExtensions/Debug/PositionColorShader.cpp
  engine/render/EngineExtensions/Decals/DepthDecals.cpp
  engine/render/EngineExtensions/Rookfield/LitMaterials.cpp
  engine/render/EngineExtensions/Shadow/Shadow.cpp
  engine/render/device/ShaderProgram.cpp
  engine/render/device/TextureCreation.cpp
  engine/render/effects/EffectPresets.cpp
  engine/render/frame/draw/DrawOps.cpp
  engine/render/frame/views/KelvarRasterizer.cpp
  engine/render/frame/views/RenderMatrix.cpp
  engine/render/frame/draw/SpriteBatch.cpp
  engine/render/frame/passes/TextureOverride.cpp
  engine/render/shadows/ShadowFrustum.cpp
  engine/render/shadows/ShadowRenderer.cpp
  engine/scene/camera/HandHeldCamera.cpp
  engine/scene/camera/KelvarCamera.cpp
  engine/scene/camera/Polyline.cpp
  engine/scene/instance/MorvaInstanceCollision.cpp
  engine/scene/instance/SpringChain.cpp
  engine/scene/mesh/CpuMesh.cpp
  engine/scene/mesh/MeshFileWriter.cpp
  engine/scene/mesh/MeshStream.cpp
  engine/scene/texture/BitmapTable.cpp
  engine/scene/texture/TextureHandle.cpp
  game/data/items/ItemRecords.cpp
  game/data/items/Modifiers.cpp
  game/data/camp/RecipeRecords.cpp
  game/data/camp/SkillRecords.cpp
  game/data/combat/WeaponAnimSets.cpp
  game/entities/network/EntityReplication.cpp
  game/entities/entity/WorldItemManager.cpp
  game/entities/items/InventoryComponent.cpp
  game/entities/items/ItemStack.cpp
  game/levels/level/CharacterMessage.cpp
  game/levels/instances/MorvaInstanceCustom.cpp
  game/levels/instances/MorvaInstanceTable.cpp
  game/levels/level/RaidInfo.cpp
  game/levels/items/WorldSprites.cpp
  game/levels/editor/CameraMission.cpp
  game/levels/editor/DisplayList.cpp
  game/levels/editor/EditorGizmo.cpp
  game/levels/editor/EditorInput.cpp
  game/levels/editor/LevelEditor.cpp
  game/levels/navigation/NavMeshFile.cpp
  game/levels/navigation/PathfindingGraph.cpp
  game/levels/objects/defences/Barricade.cpp
  game/levels/objects/markers/CollisionPathfinding.cpp
  game/levels/objects/props/PhysicInstance.cpp
  game/levels/objects/markers/SmallLevelObjects.cpp
  game/levels/objects/hazards/WrongPlace.cpp
  game/player/weapons/AimCodesProjectile.cpp
  game/player/weapons/PersoAimStance.cpp
  game/player/weapons/PersoFinishMove.cpp
  game/player/presentation/PersoGroundAnim.cpp
  game/player/character/PersoHits.cpp
  game/player/actions/PersoInteraction.cpp
  game/player/character/PersoLastStand.cpp
  game/player/character/PersoLocators.cpp
  game/player/weapons/PersoMelee.cpp
  game/player/character/PersoMover.cpp
  game/player/network/PersoNetworkEvents.cpp
  game/player/network/PersoNetworkObject.cpp
  game/player/actions/PersoPicklock.cpp
  game/player/actions/PersoPlacement.cpp
  game/player/network/PersoReceive.cpp
  game/player/actions/PersoTalk.cpp
  game/player/actions/PersoTimedInteraction.cpp
  game/player/actions/PersoTutorials.cpp
  game/player/character/PersoUpdate.cpp
  game/player/weapons/PersoWeapons.cpp
  platform/process/DebugOutput.cpp
  platform/dialog/MessageBox.cpp
  platform/render/SoftwarePrograms.cpp
  tests/app/level/LevelLoadRecordingTest.cpp
  tests/app/level/LoadingQuizTest.cpp
  tests/engine/foundation/input/TouchTest.cpp
  tests/engine/render/EngineExtensions/WaterEffectsTest.cpp
  tests/engine/render/shadows/ShadowFrustumTest.cpp
  tests/engine/scene/texture/TextureLoadTest.cpp
  tests/game/entities/network/PackListTest.cpp
  tests/game/entities/entity/WorldItemManagerTest.cpp
  tests/game/levels/level/CharacterMessageTest.cpp
  tests/game/levels/level/LevelPathBlockTest.cpp
  tests/game/levels/instances/MorvaInstanceTableTest.cpp
  tests/game/levels/objects/props/MovableObjectTest.cpp
  tests/game/levels/items/WorldSpritesTest.cpp
  tests/game/levels/editor/DisplayListTest.cpp
  tests/game/levels/editor/LoadSequenceTest.cpp
  tests/game/player/actions/PersoInteractionTest.cpp
  tests/game/player/actions/PersoQuickUseTest.cpp
  tests/game/player/weapons/PersoThrownWeaponsTest.cpp
  tests/game/player/actions/PersoTimedInteractionTest.cpp
  tests/game/player/actions/PersoTravelTest.cpp
  tests/game/player/presentation/PersoVariantsTest.cpp
  tests/game/player/character/PlayerBorderWallsTest.cpp
  tests/game/player/character/PlayerMovementTest.cpp
  tests/game/player/character/PlayerUpdateStepsTest.cpp
)

# rookfield_unity_keep_apart(<folder>): keeps the files listed above out of the batches of every target
# made under the folder. Called once the targets exist.
function(rookfield_unity_keep_apart dir)
  if(NOT ROOKFIELD_UNITY)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(srcs ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} OUTPUT_VARIABLE full)
      cmake_path(RELATIVE_PATH full BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST ROOKFIELD_UNITY_ALONE)
        set_source_files_properties(${full} DIRECTORY ${target_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    rookfield_unity_keep_apart(${subdir})
  endforeach()
endfunction()
