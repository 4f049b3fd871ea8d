// Resolving a member named by its name alone (a binding in a script attribute, the target of a signal):
// the nearest object that publishes a member of that name, searched first in the start object's subtree,
// then in the subtrees of its ancestors, one level up at a time, up to the root. Any reflected tree serves
// (scene nodes, widgets): children and parents are reached through IReflected.
#pragma once

class ClassMember;
class IReflected;
class SNode;

// True with *object and *member set when found; false, outputs untouched, otherwise (also for a null start
// or name). Within one subtree objects are visited depth-first, the subtree's top first; objects whose class
// is not registered publish nothing.
bool FindNodeMember(IReflected* start, const char* memberName, IReflected** object, ClassMember** member);
// The same from a scene node, answering a scene node.
bool FindNodeMember(SNode* start, const char* memberName, SNode** node, ClassMember** member);
