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
  add_compile_options(-Wno-subobject-linkage)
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
  engine/render/frame/DrawOps.cpp
  engine/render/frame/KelvarRasterizer.cpp
  engine/render/frame/RenderMatrix.cpp
  engine/render/frame/SpriteBatch.cpp
  engine/render/frame/TextureOverride.cpp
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
  game/data/ItemRecords.cpp
  game/data/Modifiers.cpp
  game/data/RecipeRecords.cpp
  game/data/SkillRecords.cpp
  game/data/WeaponAnimSets.cpp
  game/entities/EntityReplication.cpp
  game/entities/WorldItemManager.cpp
  game/entities/items/InventoryComponent.cpp
  game/entities/items/ItemStack.cpp
  game/levels/CharacterMessage.cpp
  game/levels/MorvaInstanceCustom.cpp
  game/levels/MorvaInstanceTable.cpp
  game/levels/RaidInfo.cpp
  game/levels/WorldSprites.cpp
  game/levels/editor/CameraMission.cpp
  game/levels/editor/DisplayList.cpp
  game/levels/editor/EditorGizmo.cpp
  game/levels/editor/EditorInput.cpp
  game/levels/editor/LevelEditor.cpp
  game/levels/navigation/NavMeshFile.cpp
  game/levels/navigation/PathfindingGraph.cpp
  game/levels/objects/Barricade.cpp
  game/levels/objects/CollisionPathfinding.cpp
  game/levels/objects/PhysicInstance.cpp
  game/levels/objects/SmallLevelObjects.cpp
  game/levels/objects/WrongPlace.cpp
  game/player/AimCodesProjectile.cpp
  game/player/PersoAimStance.cpp
  game/player/PersoFinishMove.cpp
  game/player/PersoGroundAnim.cpp
  game/player/PersoHits.cpp
  game/player/PersoInteraction.cpp
  game/player/PersoLastStand.cpp
  game/player/PersoLocators.cpp
  game/player/PersoMelee.cpp
  game/player/PersoMover.cpp
  game/player/PersoNetworkEvents.cpp
  game/player/PersoNetworkObject.cpp
  game/player/PersoPicklock.cpp
  game/player/PersoPlacement.cpp
  game/player/PersoReceive.cpp
  game/player/PersoTalk.cpp
  game/player/PersoTimedInteraction.cpp
  game/player/PersoTutorials.cpp
  game/player/PersoUpdate.cpp
  game/player/PersoWeapons.cpp
  platform/DebugOutput.cpp
  platform/MessageBox.cpp
  platform/render/SoftwarePrograms.cpp
  tests/app/level/LevelLoadRecordingTest.cpp
  tests/app/level/LoadingQuizTest.cpp
  tests/engine/foundation/input/TouchTest.cpp
  tests/engine/render/EngineExtensions/WaterEffectsTest.cpp
  tests/engine/render/shadows/ShadowFrustumTest.cpp
  tests/engine/scene/texture/TextureLoadTest.cpp
  tests/game/entities/PackListTest.cpp
  tests/game/entities/WorldItemManagerTest.cpp
  tests/game/levels/CharacterMessageTest.cpp
  tests/game/levels/LevelPathBlockTest.cpp
  tests/game/levels/MorvaInstanceTableTest.cpp
  tests/game/levels/MovableObjectTest.cpp
  tests/game/levels/WorldSpritesTest.cpp
  tests/game/levels/editor/DisplayListTest.cpp
  tests/game/levels/editor/LoadSequenceTest.cpp
  tests/game/player/PersoInteractionTest.cpp
  tests/game/player/PersoQuickUseTest.cpp
  tests/game/player/PersoThrownWeaponsTest.cpp
  tests/game/player/PersoTimedInteractionTest.cpp
  tests/game/player/PersoTravelTest.cpp
  tests/game/player/PersoVariantsTest.cpp
  tests/game/player/PlayerBorderWallsTest.cpp
  tests/game/player/PlayerMovementTest.cpp
  tests/game/player/PlayerUpdateStepsTest.cpp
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
