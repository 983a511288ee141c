// The component-type name hash: the 32-bit fold that keys design-data entries, component lists and zone
// kinds ("object", "unit", "collisionbox" ...). Letter case is kept. A constexpr header-only function, so
// that lower subsystems (the zone section of the resolve system) can use it without linking this library.
//
// The engine's vocabulary of type names has one source, QEL_TYPE_NAME_LIST (in the order the names are
// defined: the two zone kinds, the record-list types, then the type-data types); each name gets a
// compile-time constant TypeName_<name> holding its hash, and TypeNames lists them all. The engine never
// compares type names as strings at run time, only these hashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// h = 0; for each byte c (taken as a signed value): h ^= h * 32 + h / 4 + c, in unsigned 32-bit arithmetic.
constexpr uint32_t HashTypeName(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        const uint32_t c = uint32_t(int32_t(static_cast<signed char>(*p)));
        h ^= h * 32u + h / 4u + c;
    }
    return h;
}

// clang-format off
#define QEL_TYPE_NAME_LIST(X) \
    /* zone types */ \
    X(object) X(unit) \
    /* record-list types */ \
    X(actiongraphs) X(collisionbox) X(collisioncapsule) X(collisionmarker) X(collisionsphere) \
    X(collisiongeom) X(coverpoint) X(element) X(fxkillvolume) X(guardzoneinfo) X(lightinstance) \
    X(localgroup) X(markup) X(meshref) X(lodpivotmarker) X(objectref) X(physicsjoint) X(plannerobstacle) \
    X(reflectioncard) X(reflectionvolume) X(spawnpoint) X(playerspawn) X(target) X(timeline) X(waypointset) \
    X(helicopterspline) X(followconstraintspline) X(zonemarker) X(fxwindlist) X(fxwindsplinelist) \
    X(fxwindpointlist) X(watercurrentsplines) X(gatherpoints) X(jumphelpers) X(streamsignal) \
    X(camerasplines) X(grassinfluencepoint) X(grassinfluencebox) X(genericsphereshapelist) \
    X(genericboxshapelist) X(genericcapsuleshapelist) X(genericdoubleradiicapsuleshapelist) X(portal) \
    X(cell) X(screenshotmarker) X(uimarkerlist) X(treereflist) X(wwisebank) X(wwiseareaspeaker) \
    /* type-data types */ \
    X(adrenalinemode) X(aiactivecover) X(aibehavior) X(aiinteract) X(aiinvestigate) X(aimotion) X(animated) \
    X(animateddialogue) X(animtarget) X(areareserver) X(asymmetricsurvivalinstinct) X(attack) X(bark) \
    X(pointofinterest) X(livespawner) X(livespawnerrelay) X(bendie) X(bodydrag) X(boneparamstate) \
    X(bonesprings) X(buddy) X(buddyrules) X(buildpoint) X(camera) X(capabilities) X(checkpoint) X(class) \
    X(cloth) X(canopy) X(cold) X(collectible) X(combatsolver) X(concealment) X(defzone) X(consumable) \
    X(controller) X(corpse) X(customizationspawner) X(damage) X(destructible) X(fogvolume) X(decalvolume) \
    X(directivehandler) X(disguise) X(disguisecounter) X(drawable) X(dynamicmarkup) X(dynamicspawner) \
    X(dynamicspawnerv2) X(dynamictuning) X(fingerofgod) X(flag) X(flammable) X(forcefield) X(fx) \
    X(globalmarketplaceinfo) X(globalobject) X(grapple) X(group) X(guardassignment) X(hardaccessory) \
    X(health) X(helicopter) X(hunger) X(ik) X(interact) X(interactable) X(inventory) X(inventorymember) \
    X(lookat) X(loot) X(markupdetection) X(materialswap) X(movesetprofile) X(multiplayer3dtext) \
    X(dynamichair) X(meleemove) X(mesh) X(modelhost) X(netsync) X(npc) X(objectnetdata) X(obstacle) \
    X(overwatch) X(paperdoll) X(paperdollpiece) X(p2pcommunication) X(p2pcommunicationmarker) X(physical) \
    X(physicsattach) X(pirouette) X(player) X(portable) X(powermeter) X(progressionstate) X(projectile) \
    X(projectileresponse) X(proxy) X(ragdoll) X(rage) X(repulsor) X(ripple) X(reflection) X(relic) \
    X(scoreattack) X(script) X(seethrough) X(sense) X(sensible) X(shape) X(shatterable) X(softbody) \
    X(spatialawareness) X(spawn) X(squad) X(statecontrol) X(stats) X(stairshelper) X(stream) X(streamstate) \
    X(survivalinstinct) X(targetrecognition) X(team) X(threat) X(threattracker) X(tqimmunity) X(trigger) \
    X(watervolume) X(watervolumedetection) X(weapon) X(wetnessvolume) X(movie) X(targetindicator) \
    X(levelobjective) X(wwiseskeletal) X(squadcontroller) X(fluidcontainer) X(huntmanager) X(respawnmarker) \
    X(respawnmarkerobject) X(grassvolume) X(fluidvolume) X(wwisegameobject) X(wwisevolume) X(wwiseportal) \
    X(dynamictree) X(namedvalue) X(merchant) X(outfits) X(buff) X(visualenvironment) X(pointofinterests)
// clang-format on

#define QEL_DEFINE_TYPE_NAME(name) inline constexpr uint32_t TypeName_##name = HashTypeName(#name);
QEL_TYPE_NAME_LIST(QEL_DEFINE_TYPE_NAME)
#undef QEL_DEFINE_TYPE_NAME

struct TypeNameEntry {
    const char* name;
    uint32_t hash;
};

// Every type name with its hash, in the list's order.
inline constexpr TypeNameEntry TypeNames[] = {
#define QEL_TYPE_NAME_ENTRY(name) {#name, TypeName_##name},
    QEL_TYPE_NAME_LIST(QEL_TYPE_NAME_ENTRY)
#undef QEL_TYPE_NAME_ENTRY
};
inline constexpr size_t TypeNameCount = sizeof(TypeNames) / sizeof(TypeNames[0]);
static_assert(TypeNameCount == 203);

} // namespace qel
