# The fault sweep over whole KLENDO and TARBEN runs (scripts/fault-sweep).
