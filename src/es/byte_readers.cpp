// Placeholder so the layer links; the readers land here.
