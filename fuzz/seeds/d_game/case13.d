BEGIN n IF ~~ s SAY ~s5~ = ~brand new~ IF ~~ REPLY ~brand new~ EXIT END
