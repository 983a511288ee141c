// The instance phases of the component manager controllers: the functions registered for the instance's
// design entries and for every instance, run at initialisation, destruction and activation changes.
#include "engine/instance/Instance.h"

#include "engine/object/ComponentManagerController.h"

void Instance::RunAddFunctions(qel::ObjectZoneRef* ref) {
    qel::ComponentManagerController::RunAddPhase(this, ref);
}

void Instance::RunRemoveFunctions() {
    qel::ComponentManagerController::RunDestroyPhase(this);
}

void Instance::RunLevel2Hooks() {
    qel::ComponentManagerController::RunLevel2Phase(this);
}

void Instance::RunLevel1Hooks() {
    qel::ComponentManagerController::RunLevel1Phase(this);
}

void Instance::RunLevel0Hooks() {
    qel::ComponentManagerController::RunLevel0Phase(this);
}
