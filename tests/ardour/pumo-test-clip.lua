ardour {
	["type"] = "dsp",
	name = "Pumo Test Clip",
	category = "Utility",
	license = "MIT",
	author = "Pumo tests",
	description = [[Plays clips/kick.raw or clips/bass.raw of the session's folder (16-bit stereo frames) at the transport's position]]
}

-- Ardour's Lua offers no way to import a file headless: this plays the test's clips on tracks
-- without regions, before the plug-in.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Clip", min = 0, max = 1, default = 0, integer = true } }
end

local loaded, data, frames

function dsp_run (ins, outs, n_samples)
	local clip = math.floor (CtrlPorts:array ()[1] + 0.5)
	if clip ~= loaded then
		local folder = ARDOUR.LuaAPI.build_filename (Session:path (), "clips")
		data = ARDOUR.LuaAPI.file_get_contents (ARDOUR.LuaAPI.build_filename (folder, clip == 0 and "kick.raw" or "bass.raw"))
		frames = #data // 4
		loaded = clip
	end
	local start = Session:transport_sample ()
	local rolling = Session:transport_rolling ()
	local left, right = {}, {}
	for s = 1, n_samples do
		local frame = start + s - 1
		if rolling and frame < frames then
			local l, r = string.unpack ("<i2i2", data, 1 + 4 * frame)
			left[s], right[s] = l / 32767, r / 32767
		else
			left[s], right[s] = 0, 0
		end
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
